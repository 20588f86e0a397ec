#pragma once
#include "driver/run_state.h"

namespace talvorn {

// New active set in NODEINFO.DAT.
void UpdateNodeInfo(RunState& state);

}  // namespace talvorn
