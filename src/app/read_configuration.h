#pragma once
// TALVORN.CFG read at start-up under its status window, with a window for each check
// that fails and each line not understood.
#include <functional>

#include "app/run_state.h"

namespace talvorn {

// Reads TALVORN.CFG from the program's directory (or the file --config names) into
// state.settings (and its DRIVE lines into the drive map), then checks the directories
// and files it names. False when a check failed; every failure has been shown in its own
// window. Lines it does not understand are shown as warnings after the checks and do not
// fail the run. A missing TALVORN.CFG ends the program (exit code 2) with
// state.message_after_screen saying where it was looked for.
// `before_checks` runs once the board is known and before any of its files is looked
// for (the lock and finishing an interrupted run); when it returns false the reading
// stops there and gives false.
bool ReadConfiguration(RunState& state, const std::function<bool()>& before_checks = {});

}  // namespace talvorn
