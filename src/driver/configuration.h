#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/run_state.h"

namespace talvorn {

// One of the program's own files (TALVORN.CFG, TALVORN.LOG) beside the program as it was
// started: a host path.
std::string ProgramFileName(const std::filesystem::path& program_path, std::string_view name);

// Reads TALVORN.CFG from the program's directory into state.settings (and its DRIVE
// lines into the drive map), then checks the directories and files it names. False when
// a check failed; every failure has been shown in its own window.
bool ReadConfiguration(RunState& state);

}  // namespace talvorn
