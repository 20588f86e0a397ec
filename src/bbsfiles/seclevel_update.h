#pragma once
#include "driver/run_state.h"

namespace talvorn {

// New conference set in every SECLEVEL.DAT record.
void UpdateSecLevels(RunState& state);

}  // namespace talvorn
