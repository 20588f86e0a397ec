#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Checks, before the first file is changed, everything the processing steps will need
// (files that must open, names that must be writable, directories, disk room). Reports
// the first problem as the failing step would (fatal), so the board is never left half
// processed.
void PreflightCheck(RunState& state);

}  // namespace talvorn
