#pragma once
#include "driver/run_state.h"

namespace talvorn {

// The whole program on an already built state: start-up, the run sequence, and every
// end of the program (normal end, fatal report, unexpected failure with its box).
// Returns the process's exit code.
int RunTalvorn(RunState& state);

}  // namespace talvorn
