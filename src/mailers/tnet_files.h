#pragma once
#include "driver/run_state.h"

namespace talvorn {

// TNET.CFG or every file of the TNet! list.
void UpdateTNetFiles(RunState& state);

}  // namespace talvorn
