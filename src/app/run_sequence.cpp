#include "app/run_sequence.h"

#include <new>

#include "app/editor.h"
#include "app/board_reading.h"
#include "app/board_safety.h"
#include "run/configuration.h"
#include "app/read_configuration.h"
#include "app/exit_codes.h"
#include "app/exit_handler.h"
#include "app/main_screen.h"
#include "app/preflight.h"
#include "app/processing.h"
#include "app/program_keys.h"
#include "app/report_error.h"
#include "run/run_journal.h"
#include "app/edit_preview.h"
#include "run/run_preview.h"
#include "run/run_summary.h"
#include "app/run_transaction.h"
#include "platform/failure.h"
#include "screen/scripted_console.h"

namespace talvorn {
namespace {

void StartUp(RunState& state) {
  state.ErrorsOccurred = false;
  state.SavedTextAttr = state.screen.text_attr();
  state.screen.SetCursorVisible(false);
  DrawMainScreen(state);
  state.ProgramKeyTable = MakeProgramKeyTable();
}

// Once processing has begun only its end may stop it: signals are held until the last
// step and the log are done.
void Process(RunState& state, const Plan& plan) {
  Console& console = state.screen.console();
  console.HoldSignals(true);
  try {
    RunStepsAsOneUnit(state, plan);
  } catch (const UnexpectedFailure&) {
    // The failure box alone would not say that some files now exist only under a
    // temporary name.
    ReportFilesLeftUnderTemporaryNames(state, plan);
    console.HoldSignals(false);
    throw;
  } catch (...) {
    console.HoldSignals(false);
    throw;
  }
  console.HoldSignals(false);
}

EditorResult EditOnScreen(RunState& state) {
  return EditConferences({state.screen, state.conferences, state.tag_list, state.NewConferenceCount,
                          state.DeletionsAllowed, state.ProgramKeyTable, [&state] { WriteMemoryFigure(state); },
                          state.mouse_allowed && !state.settings.NoMouse, [&state] { return PreviewOfEdits(state); }});
}

// A run that writes nothing cannot put back an interrupted run, and its preview of a
// board half changed would mislead. False when it refuses.
bool GoOnUnlessInterruptedRunWaits(RunState& state) {
  for (const char letter : {'A', 'B'}) {
    const std::string journal = std::string("TALVORN.JN") + letter;
    if (!state.files.FileExists(state.settings.WildCatDir + journal)) continue;
    if (IsUndoData(state.files, state.settings.WildCatDir, journal)) continue;
    ReportProblem(state, "An interrupted run waits to be put back (" + state.settings.WildCatDir + journal +
                             "); --dry-run changes nothing, so it cannot put the board back: start Talvorn "
                             "without --dry-run first.");
    return false;
  }
  return true;
}

int RunSequence(RunState& state, const EditStep& edit) {
  // What an interrupted run left is finished (or, for a run that writes nothing, the run
  // refused) before any board file is looked for.
  bool locked = false;
  const auto finish_interrupted = [&] {
    if (state.write_nothing) return GoOnUnlessInterruptedRunWaits(state);
    FinishInterruptedRun(state);
    return true;
  };
  const bool configured = ReadConfiguration(state, [&] {
    LockBoard(state);
    locked = true;
    return finish_interrupted();
  });
  if (!configured) return FinishRun(state, kExitConfiguration);
  if (!locked) {
    LockBoard(state);
    if (!finish_interrupted()) return FinishRun(state, kExitConfiguration);
  }
  ReadBbsConfiguration(state);
  ReadConferenceList(state);
  state.tag_list.Clear();
  const EditorResult edited = edit(state);
  state.ChangesMade = edited.changes_made;
  if (!edited.process || !state.ChangesMade) return FinishRun(state);
  CheckUnchangedSinceRead(state);
  {
    // The board's directories are resolved once for the check and the steps.
    DosFiles::Hold hold(state.files);
    const std::unique_ptr<const Plan> plan = MakePlan(state);
    if (state.plan_made) state.plan_made(*plan);
    PreflightCheck(state, *plan);
    // Read off the plan before the files change under it.
    const RunPreview done = PreviewRun(*plan, state.files, false);
    Process(state, *plan);
    state.summary_after_screen = RunSummaryLines(done);
    for (std::string& line : UndoLines(*plan, state.files)) state.summary_after_screen.push_back(std::move(line));
  }
  try {
    ShowProcessComplete(state);
  } catch (const ProgramExit& signalled) {
    // A signal held during processing ends the run here, with the closing lines shown.
    (void)FinishRun(state);
    throw;
  }
  return FinishRun(state);
}

}  // namespace

int RunTalvorn(RunState& state) { return RunTalvorn(state, EditOnScreen); }

int RunTalvorn(RunState& state, const EditStep& edit) {
  try {
    StartUp(state);
    return RunSequence(state, edit);
  } catch (const ProgramExit& end) {
    return end.exit_code;
  } catch (const UnexpectedFailure& failure) {
    return ExitHandler(state, failure);
  } catch (const std::bad_alloc&) {
    return ExitHandler(state, UnexpectedFailure(kOutOfMemory, 0, 0, "out of memory"));
  }
}

}  // namespace talvorn
