#pragma once
// Shared test helpers of the front ends' tests: the files helpers, and a whole run
// in-process on a sample board with the scripted console.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "sample_board.h"
#include "screen/screen.h"
#include "screen/scripted_console.h"
#include "support/test_files.h"

namespace talvorn::testing {

// Maps C: to `drive_c`, fixes the date, and puts TALVORN.ERR and the program's
// directory on that drive.
void WireTestRun(BoardRun& run, const std::filesystem::path& drive_c);
// The same for the list's run, and fixes the memory figure.
void WireTestState(ListState& state, const std::filesystem::path& drive_c);

// A state wired to a scripted console and the real file system, with drive C: mapped
// to `drive_c` and the date fixed to 12/16/2026.
struct TestRun {
  explicit TestRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys = {});
  ScriptedConsole console;
  Screen screen;
  DosFiles files;
  ListState state;
};

}  // namespace talvorn::testing
