/*
 * Takes a run through its stages. A stage that returns a StageEnd ends the run there, and an empty
 * optional lets the next one go on. The stages share the BoardRun, with its settings, read stamps
 * and summary, while a PlannedEdits carries the plan from PlanEdits to Preview, Check and Process.
 * Undo is a path of its own: OpenForUndo, then LookAtUndo, then Undo, which works with the
 * directories and the time that the look stored.
 */
#include "run/session.h"

#include <ctime>
#include <utility>

#include "bbsfiles/action_log.h"
#include "model/program_identity.h"
#include "platform/system.h"
#include "run/board_in_use.h"
#include "run/board_lock.h"
#include "run/configuration.h"
#include "run/run_preview.h"
#include "run/run_summary.h"
#include "run/run_transaction.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Says the notes before the report they belong to, then passes the problem on whole, so the caller
// still has both.
StageEnd Stop(RunFrontEnd& front, RunProblem problem) {
  for (const std::string& note : problem.notes) front.Problem(note);
  front.Stopped(problem.message);
  return {RunEnd::kStopped, std::move(problem)};
}

// Where an undo renames files: the Wildcat directory (its journals) and the directories
// of every file it puts back or removes.
std::vector<std::string> UndoDirectories(const std::string& wildcat_dir, const UndoCheck& check) {
  std::vector<std::string> names{wildcat_dir};
  names.insert(names.end(), check.restores.begin(), check.restores.end());
  names.insert(names.end(), check.removes.begin(), check.removes.end());
  return DirectoriesOf(names);
}

}  // namespace

std::optional<StageEnd> Session::Open() { return ReadConfiguration(run_, front_); }

std::optional<StageEnd> Session::OpenForUndo() { return ReadConfigurationForUndo(run_, front_); }

std::optional<StageEnd> Session::Read() {
  if (std::optional<StageEnd> end = ReadBbsConfiguration(run_, front_)) return end;
  if (std::optional<StageEnd> end = ReadConferenceList(run_, front_)) return end;
  return RefuseIfInUse(run_, front_);
}

RunEdit Session::Edit() {
  run_.tag_list.Clear();
  const RunEdit edited = front_.Edit(run_);
  // True for kLeft as well, although EndOfEdit ends that one as not processed; kUnchanged and
  // kRefused set it to false.
  run_.ChangesMade = edited == RunEdit::kLeft || edited == RunEdit::kProcess;
  return edited;
}

// Comes back with a refusal, a failure or a plan. Preview and Check look for the first two before
// they touch `plan_`, and any new reader has to do the same, because it is null in both cases.
PlannedEdits Session::PlanEdits() {
  PlannedEdits planned;
  if (std::optional<RunProblem> changed = ChangedSinceRead(run_.files, run_.read_stamps)) {
    // Stamps that no longer match end the planning before directories are held or a plan is made
    // from old data.
    planned.refused_ = std::move(changed);
    return planned;
  }
  // The board's directories are resolved once for the plan, its check and the steps.
  planned.hold_ = std::make_unique<DosFiles::Hold>(run_.files);
  try {
    PlanMade made = MakePlan(run_);
    if (made.refused) {
      planned.refused_ = std::move(made.refused);
      return planned;
    }
    planned.plan_ = std::move(made.plan);
  } catch (const UnexpectedFailure& failure) {
    planned.failure_ = failure;
    return planned;
  }
  // Called for a finished plan only; a refusal or a failure has returned by now.
  if (run_.plan_made) run_.plan_made(*planned.plan_);
  return planned;
}

std::vector<std::string> Session::Preview(const PlannedEdits& planned) const {
  std::string why;
  if (planned.refused_) {
    why = planned.refused_->message;
  } else if (planned.failure_) {
    why = planned.failure_->what();
  } else {
    return PreviewLines(PreviewRun(*planned.plan_, run_.files));
  }
  return {"The run would stop before any change:", "  " + why};
}

std::optional<StageEnd> Session::Check(const PlannedEdits& planned) {
  // An unexpected failure ends as kFailed and not through Stop, which is for reports with a known
  // cause.
  if (planned.failure_) return StageEnd::Failed(*planned.failure_);
  if (planned.refused_) return Stop(front_, *planned.refused_);
  // Asked again: a preview may have waited for an answer.
  if (std::optional<RunProblem> changed = ChangedSinceRead(run_.files, run_.read_stamps)) {
    return Stop(front_, std::move(*changed));
  }
  const auto writable = [this](const fs::path& directory) { return run_.files.HostDirectoryWritable(directory); };
  if (std::optional<StageEnd> refused = CheckPlan(run_, front_, *planned.plan_, writable)) return refused;
  // As late as can be before the first change: a node started while the sysop edited.
  return RefuseIfHeld(run_, front_, LookForBoardUse(run_.files, *planned.plan_));
}

StageEnd Session::Process(PlannedEdits& planned) {
  // This also covers planning that went wrong: Check ends the run when there is a failure or a
  // refusal, so the plan is there to dereference below.
  if (std::optional<StageEnd> end = Check(planned)) return std::move(*end);
  const Plan& plan = *planned.plan_;
  // Read off the plan before the files change under it.
  const RunPreview done = PreviewRun(plan, run_.files, false);
  // Once processing has begun only its end may stop it.
  front_.HoldSignals(true);
  std::optional<RunProblem> stopped;
  try {
    stopped = RunStepsAsOneUnit(run_.files, plan, front_.StepProgress(), front_);
  } catch (const UnexpectedFailure&) {
    // The failure box alone would not say that some files now exist only under a
    // temporary name.
    ReportFilesLeftUnderTemporaryNames(run_, front_, plan);
    front_.HoldSignals(false);
    throw;
  } catch (...) {
    front_.HoldSignals(false);
    throw;
  }
  front_.HoldSignals(false);
  // Not sent through Stop: RunStepsAsOneUnit has already told the front end, and the report would
  // appear twice.
  if (stopped) return {RunEnd::kStopped, std::move(stopped)};
  run_.summary = RunSummaryLines(done);
  // Asked after the steps have run, because it measures the undo data on the disk; without any,
  // nothing is added.
  for (std::string& line : UndoLines(plan, run_.files, run_.command)) run_.summary.push_back(std::move(line));
  return {RunEnd::kProcessed};
}

std::optional<StageEnd> Session::EndOfEdit(RunEdit edited) {
  switch (edited) {
    case RunEdit::kRefused:
      return StageEnd{RunEnd::kRefused};
    case RunEdit::kUnchanged:
    case RunEdit::kLeft:
      return StageEnd{RunEnd::kNotProcessed};
    case RunEdit::kProcess:
      break;
  }
  return std::nullopt;
}

StageEnd Session::Run() {
  if (std::optional<StageEnd> end = Open()) return std::move(*end);
  if (std::optional<StageEnd> end = Read()) return std::move(*end);
  if (std::optional<StageEnd> end = EndOfEdit(Edit())) return std::move(*end);
  // Kept in a variable until Process returns, since the hold on the resolved directories lives and
  // dies with it.
  PlannedEdits planned = PlanEdits();
  return Process(planned);
}

std::optional<RunProblem> Session::InUse(const std::vector<std::string>& directories) {
  const BoardUse use = LookForBoardUse(run_.files, directories);
  // The flag is touched only when there is something to note, so the note appears once per run
  // although both the look and the undo come through here.
  if (!use.unseen.empty() && !std::exchange(run_.unseen_said, true)) front_.Note(use.unseen);
  if (!use.in_use()) return std::nullopt;
  return BoardInUseProblem(use);
}

UndoLook Session::LookAtUndo() {
  UndoLook look;
  look.check = CheckUndo(run_.files, run_.settings.WildCatDir);
  undo_begun_ns_ = look.check.begun_ns;
  // Nothing to undo, or a changed board, ends the look here. The directories that Undo asks about
  // are filled in only below, so Undo has to follow a look that got past this line.
  if (!look.check.available || !look.check.blocked.empty()) return look;
  undo_directories_ = UndoDirectories(run_.settings.WildCatDir, look.check);
  look.in_use = InUse(undo_directories_);
  return look;
}

UndoDone Session::Undo() {
  UndoDone done;
  // A node may have been started since the look (while the sysop was asked).
  done.in_use = InUse(undo_directories_);
  // Returns with `result` untouched, which is how the caller knows that nothing was undone.
  if (done.in_use) return done;
  done.result = UndoLastRun(run_.files, run_.settings.WildCatDir);
  // UndoLastRun makes its own check; if that finds blocked files, no line is logged, as there was
  // no undo to record.
  if (!done.result.check.blocked.empty() || !run_.settings.LogActions) return done;
  // The log is a courtesy; the board is back whatever it says.
  const Restoration& back = done.result.done;
  AppendToLog(run_.files, run_.own_files().log,
              {std::string(78, '-'), kBanner, "Date: " + FormatDate(run_.today()),
               "Undone: the run begun " + WhenBegun(undo_begun_ns_) + "; " + std::to_string(back.restored.size()) +
                   " files came back, " + std::to_string(back.removed.size()) + " files of the run were removed."});
  return done;
}

std::string WhenBegun(int64_t begun_ns) {
  // Whole seconds only: 1500000000 ns gives 1. Zero, which is also the value before any look, and
  // negative times are never converted and read as unknown.
  const std::time_t seconds = static_cast<std::time_t>(begun_ns / 1'000'000'000);
  const std::optional<std::tm> local = begun_ns > 0 ? LocalTimeOf(seconds) : std::nullopt;
  if (!local) return "at an unknown time";
  // The text takes 22 characters, as in "on 12/17/2026 at 20:41", and fits with its end mark.
  char text[40];
  std::strftime(text, sizeof text, "on %m/%d/%Y at %H:%M", &*local);
  return text;
}

std::optional<EarlyRefusal> RefusedBeforeOpening(const OwnFiles& own, DosFiles& files) {
  files.DeclareOwnFiles(own.Names());
  // Stays 0 when the file does not exist, as OpenText is then not called; the message is built
  // from it.
  int error = 0;
  std::optional<TextReader> reader =
      files.FileExists(own.configuration) ? files.OpenText(own.configuration, error) : std::nullopt;
  if (!reader) return EarlyRefusal{MissingConfigurationMessage(files, own, error), StopCause::kReport};
  Settings settings;
  ReadConfigurationLines(*reader, settings, files.drives());
  reader->Close();
  // The checks of the configuration itself are the list's windows.
  if (!settings.WildCatGiven || !files.DirectoryExists(settings.WildCatDir)) return std::nullopt;
  const BoardLock lock = LockBoard(files, settings.WildCatDir, true);
  // Only another copy on the board stops the start here. Any other refusal of the lock passes, and
  // is left to the stages that follow.
  if (lock.refused && lock.refused->cause == StopCause::kBoardInUse) {
    return EarlyRefusal{lock.refused->problem.message, StopCause::kBoardInUse};
  }
  return std::nullopt;
}

}  // namespace talvorn
