#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Message files erased or renamed to their new numbers.
void UpdateMessageBase(RunState& state);

}  // namespace talvorn
