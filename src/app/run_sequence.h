#pragma once
#include <functional>

#include "app/editor.h"
#include "app/run_state.h"

namespace talvorn {

// The whole program on an already built state: start-up, the run sequence, and every
// end of the program (normal end, fatal report, unexpected failure with its box).
// Returns the process's exit code.
int RunTalvorn(RunState& state);

// How the conference list gets edited: the editor on the screen, or (--apply) an edit
// file. Returns whether to process and whether anything was done.
using EditStep = std::function<EditorResult(RunState&)>;

// The same run with another edit step; everything before and after it is the run's own.
int RunTalvorn(RunState& state, const EditStep& edit);

}  // namespace talvorn
