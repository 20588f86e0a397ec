/*
 * Runs the engine's phases one at a time for tests, turning each outcome into a plain true or
 * false. The reading and checking phases report through a ListFrontEnd made for that call, while
 * planning and steps hand their stop back to be shown here. All work on the caller's ListState, so
 * what one phase reads is there for the next.
 */
#include "support/test_support.h"

#include <utility>

#include "app/list/list_front_end.h"
#include "app/list/report_error.h"
#include "app/list/status_progress.h"

namespace talvorn::testing {

void WireTestState(ListState& state, const std::filesystem::path& drive_c) {
  WireTestRun(state.run, drive_c);
  state.free_memory_kib = [] { return uint64_t{512}; };
}

// `files` is not named here but is declared before `state`, so it is already constructed when
// `state` takes it.
TestRun::TestRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys)
    : console(std::move(keys)), screen(console), state(screen, files) {
  WireTestState(state, drive_c);
}

bool ReadConfiguration(ListState& state) {
  ListFrontEnd front(state, {});
  // The engine's result tests true when it stopped, hence the negation.
  return !talvorn::ReadConfiguration(state.run, front);
}

bool ReadBbsConfiguration(ListState& state) {
  ListFrontEnd front(state, {});
  return !talvorn::ReadBbsConfiguration(state.run, front);
}

bool ReadConferenceList(ListState& state) {
  ListFrontEnd front(state, {});
  return !talvorn::ReadConferenceList(state.run, front);
}

std::unique_ptr<Plan> MakePlan(ListState& state) {
  PlanMade made = talvorn::MakePlan(state.run);
  // Planning gets no front end, so a refusal must be shown here; the caller receives just the
  // pointer.
  if (made.refused) ShowFatalReport(state, made.refused->message);
  return std::move(made.plan);
}

bool CheckPlan(ListState& state, const Plan& plan, const DirectoryProbe& writable) {
  ListFrontEnd front(state, {});
  return !talvorn::CheckPlan(state.run, front, plan, writable);
}

bool PreflightCheck(ListState& state, const Plan& plan) {
  return CheckPlan(state, plan, [&state](const std::filesystem::path& directory) {
    return state.run.files.HostDirectoryWritable(directory);
  });
}

bool RunStep(ListState& state, const Plan& plan, const ProcessingStep& step) {
  StatusWindowProgress progress(state);
  if (MaybeStop stop = step.Run(plan, state.run.files, progress)) {
    ShowFatalReport(state, stop->message);
    return false;
  }
  return true;
}

}  // namespace talvorn::testing
