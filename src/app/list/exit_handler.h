#pragma once
#include "app/list/list_state.h"
#include "platform/failure.h"

namespace talvorn {

// The end of an unexpected failure: writes the report box at the cursor of the current
// text area in 0x0E, waits for a key, and gives the exit code (the error's number,
// never 0).
int ExitHandler(ListState& state, const UnexpectedFailure& failure);

}  // namespace talvorn
