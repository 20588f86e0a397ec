#pragma once
#include <string>

#include "driver/run_state.h"

namespace talvorn {

// Loads MAKEWILD.DAT and NODEINFO.DAT, sets the counts, guards disk space. Refuses (a
// fatal error, before anything is changed) a board whose conference count does not fit
// the board's files or whose ALLUSERS.DAT records do not have the length that count
// gives them.
void ReadBbsConfiguration(RunState& state);

// Directories held by the in-memory MakewildRecord.
std::string UserPath(const RunState& state);
std::string NodeInfoPath(const RunState& state);

}  // namespace talvorn
