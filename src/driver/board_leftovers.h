#pragma once
// Files the board holds under names a run would use (left over by an earlier run),
// read off a run's own plan: the plan of a run that renumbers every conference (each
// step's temporary names, the message files' temporary and final names), asked about by
// the code that takes them aside; and, since a message file's temporary name follows
// the number it is given, the message base's temporary names for every number in every
// message directory.
#include <string>
#include <vector>

#include "driver/own_files.h"
#include "platform/dos_files.h"

namespace talvorn {

// Each as the run's reports name it. Nothing is written, not even TALVORN.ERR; a board
// that cannot be read gives none (its problems are the check's to report).
std::vector<std::string> PlannedLeftovers(const OwnFiles& own, DosFiles& files);

}  // namespace talvorn
