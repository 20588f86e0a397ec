#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Every user's conference sets, values and current conference.
void UpdateAllUsers(RunState& state);

}  // namespace talvorn
