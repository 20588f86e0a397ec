#pragma once
// Shared test helpers of the list's tests: the files helpers, a whole run in-process on
// a sample board with the scripted console, and the engine's phases one at a time under
// the list's windows.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "sample_board.h"
#include "screen/screen.h"
#include "screen/scripted_console.h"
#include "support/engine_run.h"
#include "support/test_files.h"

namespace talvorn::testing {

// WireTestRun for the list's run, and fixes the memory figure.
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

// The engine's phases under the list's windows. Each is true when the run goes on;
// what stopped it has been shown.
bool ReadConfiguration(ListState& state);
bool ReadBbsConfiguration(ListState& state);
bool ReadConferenceList(ListState& state);
// The plan for the list as it stands; none when a step stops it (shown).
std::unique_ptr<Plan> MakePlan(ListState& state);
bool CheckPlan(ListState& state, const Plan& plan, const DirectoryProbe& writable);
// CheckPlan with the host's own answer to whether a directory is writable.
bool PreflightCheck(ListState& state, const Plan& plan);
// One step on its own, in its status window.
bool RunStep(ListState& state, const Plan& plan, const ProcessingStep& step);

}  // namespace talvorn::testing
