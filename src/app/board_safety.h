#pragma once
// What keeps a run from meeting another program on the board: one copy of Talvorn per
// board, and the files read before the editor unchanged when the changes are processed.
#include "app/run_state.h"
#include "run/board_lock.h"

namespace talvorn {

// Takes the board's lock for the rest of the run, before any file of the board is read.
// Held by another copy: a window and TALVORN.ERR name the lock file and the holding
// process, and the program ends with kExitFatalReport having changed nothing.
void LockBoard(RunState& state);

// Remembers how the files read before the editor stood.
void RecordReadStamps(RunState& state);

// Before the first change: a file read before the editor that another program has
// written since stops the run (a fatal report naming it).
void CheckUnchangedSinceRead(RunState& state);

}  // namespace talvorn
