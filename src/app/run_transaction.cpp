/*
 * Joins the transaction code to the program's screen and error file. Both functions call an
 * overload that takes the services instead of RunState, and hand it a StateReporter and a progress
 * sink. Reports come back through the reporter while the overload works; its result then decides
 * whether a ProgramExit is thrown.
 */
#include "app/run_transaction.h"

#include <string>

#include "app/exit_codes.h"
#include "app/plain_progress.h"
#include "app/report_error.h"
#include "app/status_progress.h"
#include "platform/failure.h"
#include "screen/status_window.h"

namespace talvorn {
namespace {

class StateReporter : public RunReporter {
 public:
  explicit StateReporter(RunState& state) : state_(state) {}
  void Problem(std::string_view message) override { ReportProblem(state_, message); }
  // ShowFatalReport returns where ReportFatalError would throw; the exit is thrown in
  // RunStepsAsOneUnit, after the overload has given false.
  void Stopped(std::string_view message) override { ShowFatalReport(state_, message); }
  void PutBack(bool, std::string_view said, std::string_view note) override {
    state_.message_after_screen = said;
    state_.failure_note = note;
    state_.screen.WriteLine(note);
    state_.screen.Refresh(true);
  }

 private:
  RunState& state_;
};

}  // namespace

void RunStepsAsOneUnit(RunState& state, const Plan& plan, const RunPart& run_part) {
  StatusWindowProgress on_screen(state);
  PlainProgress plain(state);
  Progress& progress = state.plain_output != nullptr ? static_cast<Progress&>(plain) : on_screen;
  StateReporter reporter(state);
  if (!RunStepsAsOneUnit(state.files, plan, progress, reporter, run_part)) throw ProgramExit{kExitFatalReport};
}

void FinishInterruptedRun(RunState& state) {
  bool window_open = false;
  std::string last_phase;
  const PutBackProgress progress = [&](std::string_view phase, size_t done, size_t total) {
    // Opened on the first progress call, so a start with nothing to put back shows no window.
    if (!window_open) {
      OpenStatusWindow(state.screen, " Putting the board back ");
      window_open = true;
    }
    // A new phase is drawn at once; further counts within it wait until a frame is due.
    if (phase != last_phase) {
      last_phase = phase;
      ShowStatusText(state.screen, phase);
    } else if (!state.screen.FrameDue()) {
      return;
    }
    ShowProgress(state.screen, "An interrupted run is being put back.",
                 std::to_string(done) + " of " + std::to_string(total));
  };
  StateReporter reporter(state);
  const InterruptedRun interrupted =
      FinishInterruptedRun(state.files, state.settings, state.own_files(), reporter, progress);
  if (window_open) CloseStatusWindow(state.screen);
  if (interrupted.refused) {
    // The notes come first because ReportFatalError throws; the notice below is then not reached.
    for (const std::string& note : interrupted.refused->notes) ReportProblem(state, note);
    ReportFatalError(state, interrupted.refused->message);
  }
  if (!interrupted.notice.empty()) ShowNoticeWindow(state.screen, " Board put back ", interrupted.notice);
}

}  // namespace talvorn
