#include "app/list/run_sequence.h"

#include <cstring>
#include <new>
#include <string>

#include "app/exit_codes.h"
#include "app/list/exit_handler.h"
#include "app/list/main_screen.h"
#include "app/list/program_keys.h"
#include "app/list/report_error.h"
#include "platform/failure.h"
#include "platform/signal_guard.h"

namespace talvorn {
namespace {

void StartUp(ListState& state) {
  state.errors_occurred = false;
  state.saved_text_attr = state.screen.text_attr();
  state.screen.SetCursorVisible(false);
  DrawMainScreen(state);
  state.program_keys = MakeProgramKeyTable();
}

// Said where the sysop looks: TALVORN.ERR, and once the screen is given back; then the
// failure box.
int Failed(ListState& state, const UnexpectedFailure& failure) {
  try {
    if (!failure.reported) ReportProblem(state, std::string("Unexpected failure: ") + failure.what());
  } catch (const std::exception&) {
  }
  const std::string said = std::string("talvorn: ") + failure.what();
  state.message_after_screen = state.message_after_screen.empty() ? said : said + "\n" + state.message_after_screen;
  return ExitHandler(state, failure);
}

int RunSequence(ListState& state, ListFrontEnd& front) {
  const StageEnd ended = RunBoard(state.run, front);
  switch (ended.end) {
    case RunEnd::kFailed:
      return Failed(state, *ended.failure);
    case RunEnd::kNoConfiguration:
      // Nothing else was read or written; the screen stays as it is.
      return kExitConfiguration;
    case RunEnd::kRefused:
      return FinishRun(state, kExitConfiguration);
    case RunEnd::kStopped:
      // The report's window stays, with the pointer to TALVORN.ERR.
      return ended.cause == StopCause::kBoardInUse ? kExitBoardInUse : kExitFatalReport;
    case RunEnd::kBoardInUse:
      return kExitBoardInUse;
    case RunEnd::kNotProcessed:
      return FinishRun(state);
    case RunEnd::kProcessed:
      break;
  }
  try {
    ShowProcessComplete(state);
  } catch (const ProgramExit& end) {
    // A signal held during processing ends the run here, with the closing lines shown;
    // the run completed all the same, which the exit code must not hide from a script.
    const int signo = end.exit_code - 128;
    state.message_after_screen = std::string("talvorn: ") + (signo > 0 ? SignalName(signo) : std::string("a signal")) +
                                 " came during processing; the run completed.";
  }
  return FinishRun(state);
}

}  // namespace

int RunTalvorn(ListState& state) { return RunTalvorn(state, EditOnScreen); }

int RunTalvorn(ListState& state, const ListFrontEnd::EditStep& edit) {
  ListFrontEnd front(state, edit);
  try {
    StartUp(state);
    return RunSequence(state, front);
  } catch (const ProgramExit& end) {
    // A signal, or Esc while the terminal is too small: the console's own ends.
    return end.exit_code;
  } catch (const UnexpectedFailure& failure) {
    return Failed(state, failure);
  } catch (const std::bad_alloc&) {
    return ExitHandler(state, UnexpectedFailure(kOutOfMemory, 0, 0, "out of memory"));
  }
}

}  // namespace talvorn
