#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/run_state.h"

namespace talvorn {

// Reads TALVORN.CFG from the program's directory into state.settings (and its DRIVE
// lines into the drive map), then checks the directories and files it names. False when
// a check failed; every failure has been shown in its own window.
bool ReadConfiguration(RunState& state);

}  // namespace talvorn
