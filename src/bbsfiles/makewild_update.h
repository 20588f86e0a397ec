#pragma once
#include "driver/run_state.h"

namespace talvorn {

// New conference count and active set in MAKEWILD.DAT.
void UpdateMakewild(RunState& state);

}  // namespace talvorn
