#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Loads MAKEWILD.DAT and NODEINFO.DAT, sets the counts, guards disk space.
void ReadBbsConfiguration(RunState& state);

}  // namespace talvorn
