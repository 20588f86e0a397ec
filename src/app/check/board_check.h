#pragma once
// --check: the session's inspection of TALVORN.CFG and the board, read as a run would
// read them, printed; nothing is changed and no terminal is needed, so that a sysop (or
// a script before the board restarts) can see what a run would meet.
#include <ostream>
#include <string>

#include "run/own_files.h"
#include "platform/dos_files.h"

namespace talvorn {

// Returns kExitOk when nothing was found, kExitProblemsFound when problems were printed,
// kExitConfiguration when TALVORN.CFG or the board itself could not be read,
// kExitBoardInUse when another copy of Talvorn holds the board. `command`
// starts the program as the user did, for the hints that name a command.
int CheckBoard(const OwnFiles& own, DosFiles& files, std::ostream& out, const std::string& command = "talvorn");

}  // namespace talvorn
