#pragma once
#include "app/list/list_front_end.h"
#include "app/list/list_state.h"

namespace talvorn {

// The whole program on the screen: start-up, the engine's run with the editor, and
// every end of the program (normal end, fatal report, unexpected failure with its box).
// Returns the process's exit code.
int RunTalvorn(ListState& state);

// The same run with another edit step (tests); everything before and after it is the
// run's own.
int RunTalvorn(ListState& state, const ListFrontEnd::EditStep& edit);

}  // namespace talvorn
