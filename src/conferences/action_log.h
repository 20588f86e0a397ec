#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Appends the run's report to TALVORN.LOG beside the program.
void WriteActionLog(RunState& state);

}  // namespace talvorn
