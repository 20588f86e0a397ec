#pragma once
// Files the board holds under names a run would use (left over by an earlier run),
// read off a run's own plan: the plan of a run that renumbers every conference, so that
// every name any run can take (each step's temporary name, each message file's
// temporary and final names) is asked about by the code that takes them aside.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace talvorn {

// Each as the run's reports name it. Nothing is written, not even TALVORN.ERR; a board
// that cannot be read gives none (its problems are the check's to report).
std::vector<std::string> PlannedLeftovers(const std::filesystem::path& program_path, DosFiles& files);

}  // namespace talvorn
