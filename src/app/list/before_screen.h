#pragma once
// What the list can tell before it takes the terminal, said on standard error where the
// user is looking rather than in a window: a TALVORN.CFG that is missing or no file,
// and a board that another copy of Talvorn holds.
#include <optional>
#include <ostream>

#include "platform/dos_files.h"
#include "run/own_files.h"

namespace talvorn {

// The exit code when the list cannot start (what stops it said on `err`); none when it
// may. Nothing is written.
std::optional<int> RefusedBeforeTheScreen(const OwnFiles& own, DosFiles& files, std::ostream& err);

}  // namespace talvorn
