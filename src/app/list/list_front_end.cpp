#include "app/list/list_front_end.h"

#include <optional>
#include <utility>

#include "app/list/editor.h"
#include "app/list/main_screen.h"
#include "app/list/report_error.h"
#include "screen/status_window.h"

namespace talvorn {
namespace {

constexpr uint8_t kStatusAttr = 0x1F;
constexpr uint8_t kErrorMessageAttr = 0x4E;

void ShowConfigurationError(Screen& screen, ErrorWidth width, std::string_view message) {
  const bool narrow = width == ErrorWidth::kNarrow;
  // Both pairs add up to 80, so the windows share a middle: 22 to 58 spans 37 columns, 17 to 63
  // spans 47.
  ShowErrorWindow(screen, narrow ? 22 : 17, narrow ? 58 : 63, message, kErrorMessageAttr);
}

void WarnDeletionsOff(Screen& screen) {
  const WindowLayout layout = FramedWindow({17, 8, 63, 15}, 0x4E, 0x4F, " Error! ");
  screen.OpenWindow(layout);
  screen.WriteCentered(2, "Insufficient Disk Space to", 0x4E);
  screen.WriteCentered(3, "allow conference DELETIONS", 0x4E);
  screen.WriteCentered(5, "Press any key to continue..", 0x4F);
  screen.WaitKey();
  screen.CloseWindow();
}

// Said on standard error once the terminal is given back, after what is said there already.
void SayAfterScreen(ListState& state, std::string_view text) {
  if (!state.message_after_screen.empty()) state.message_after_screen += "\n";
  state.message_after_screen += text;
}

// The edits a phase taken on its own never reaches.
RunEdit NoEdits(ListState&) { return RunEdit::kUnchanged; }

}  // namespace

// An empty edit step is replaced by NoEdits, since calling an empty std::function in Edit would
// throw std::bad_function_call.
ListFrontEnd::ListFrontEnd(ListState& state, EditStep edit)
    : state_(state), edit_(edit ? std::move(edit) : EditStep(NoEdits)), progress_(state) {}

void ListFrontEnd::Problem(std::string_view message) { ReportProblem(state_, message); }

void ListFrontEnd::Stopped(std::string_view message) { ShowFatalReport(state_, message); }

void ListFrontEnd::PutBack(bool, std::string_view said, std::string_view note) {
  SayAfterScreen(state_, said);
  state_.failure_note = note;
  state_.screen.WriteLine(note);
  state_.screen.Refresh(true);
}

void ListFrontEnd::Status(RunStatus status) {
  Screen& screen = state_.screen;
  switch (status) {
    case RunStatus::kReadingConfiguration:
      // QUICK counts from the first window on; TALVORN.CFG has been read by now.
      if (state_.quick || state_.run.settings.Quick) screen.SetQuick(true);
      OpenStatusWindow(screen, " Status ", 10, 14);
      screen.WriteCentered(2, "Reading configuration file.", kStatusAttr);
      screen.Refresh(true);
      return;
    case RunStatus::kCheckingConfiguration:
      screen.WriteCentered(2, "Checking configuration file.", kStatusAttr);
      screen.Refresh(true);
      return;
    case RunStatus::kReadingConferences:
      // A report that stops the run leaves the window open, as the reading left it.
      OpenStatusWindow(screen, " Reading Data ", 10, 14);
      screen.WriteCentered(2, "Accessing conference definitions.", kStatusAttr);
      screen.Refresh();
      return;
  }
}

void ListFrontEnd::ConfigurationMissing(const std::string& message) {
  // Nothing else is read or written; the screen stays as it is, with this line.
  state_.screen.WriteLine("Error!!!!!");
  state_.screen.Refresh(true);
  state_.message_after_screen = message;
}

// A failure without a path is shown in its window alone: it adds nothing to TALVORN.ERR and leaves
// errors_occurred as it was.
void ListFrontEnd::ConfigurationFailed(const ConfigurationFailure& failure) {
  ShowConfigurationError(state_.screen, failure.width, failure.message);
  // The window has no room for where the name led; TALVORN.ERR has.
  if (failure.path) ReportProblem(state_, failure.message + "  " + failure.path->Text());
}

void ListFrontEnd::ConfigurationWarned(const ConfigurationWarning& warning) {
  ShowConfigurationError(state_.screen, ErrorWidth::kWide, warning.Text());
  ReportProblem(state_, warning.Text());
}

// The exploding-open effect stays on for the windows that follow.
void ListFrontEnd::ConfigurationEnded() { state_.screen.CloseWindow(); }

// The first call opens the window. A new phase is drawn at once, figures included; within a phase,
// a call between two frames is dropped. So "0 of 40" shows when the phase begins, while "1 of 40"
// shows only if a frame is due.
void ListFrontEnd::PuttingBack(std::string_view phase, size_t done, size_t total) {
  Screen& screen = state_.screen;
  if (!put_back_window_open_) {
    OpenStatusWindow(screen, " Putting the board back ");
    put_back_window_open_ = true;
  }
  if (phase != put_back_phase_) {
    put_back_phase_ = phase;
    ShowStatusText(screen, phase);
  } else if (!screen.FrameDue()) {
    return;
  }
  ShowProgress(screen, "An interrupted run is being put back.", std::to_string(done) + " of " + std::to_string(total));
}

void ListFrontEnd::PutBackEnded() {
  // Clears the flag as it tests it, so a call with no window open closes nothing.
  if (!std::exchange(put_back_window_open_, false)) return;
  CloseStatusWindow(state_.screen);
}

void ListFrontEnd::BoardPutBack(const std::vector<std::string>& notice) {
  ShowNoticeWindow(state_.screen, " Board put back ", notice);
}

void ListFrontEnd::DeletionsRefused() { WarnDeletionsOff(state_.screen); }

void ListFrontEnd::ReadingConferencesEnded() { CloseStatusWindow(state_.screen); }

RunEdit ListFrontEnd::Edit(BoardRun&) { return edit_(state_); }

// A signal held during processing can surface later as a ProgramExit, which RunSequence catches
// around the closing window.
void ListFrontEnd::HoldSignals(bool held) { state_.screen.console().HoldSignals(held); }

void ListFrontEnd::Note(std::string_view text) { SayAfterScreen(state_, text); }

void ListFrontEnd::BoardInUse(const RunProblem& problem) {
  RunFrontEnd::BoardInUse(problem);
  // The window is gone once a key is pressed; the scrollback keeps who holds what.
  for (const std::string& note : problem.notes) SayAfterScreen(state_, note);
  SayAfterScreen(state_, problem.message);
}

RunEdit EditOnScreen(ListState& state) {
  BoardRun& run = state.run;
  const EditorResult edited = EditConferences(
      {state.screen, run.conferences, run.tag_list, run.NewConferenceCount, run.DeletionsAllowed,
       state.program_keys, [&state] { WriteMemoryFigure(state); }, state.mouse_allowed && !run.settings.NoMouse,
       [&run] { return PreviewOfEdits(run); }});
  if (!edited.changes_made) return RunEdit::kUnchanged;
  return edited.process ? RunEdit::kProcess : RunEdit::kLeft;
}

}  // namespace talvorn
