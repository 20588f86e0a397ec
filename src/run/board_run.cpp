#include "run/board_run.h"

#include <optional>
#include <set>
#include <utility>

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/read_conference_list.h"
#include "model/own_file_names.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "run/journal/restoration.h"
#include "run/journal/undo.h"
#include "run/run_plan.h"
#include "run/run_preview.h"
#include "run/session.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Said as the report that stops the run, what lies behind it first.
StageEnd Stop(RunFrontEnd& front, RunProblem problem, StopCause cause = StopCause::kReport) {
  for (const std::string& note : problem.notes) front.Problem(note);
  front.Stopped(problem.message);
  return {RunEnd::kStopped, std::move(problem), cause};
}

std::optional<StageEnd> LockBoard(BoardRun& run, RunFrontEnd& front) {
  if (run.lock) return std::nullopt;
  BoardLock lock = LockBoard(run.files, run.settings.WildCatDir, run.write_nothing);
  if (lock.refused) return Stop(front, std::move(lock.refused->problem), lock.refused->cause);
  run.lock = std::move(lock.lock);
  return std::nullopt;
}

// A run that writes nothing cannot put back an interrupted run, and its preview of a
// board half changed would mislead.
std::optional<StageEnd> RefuseIfInterruptedRunWaits(BoardRun& run, RunFrontEnd& front) {
  for (const char letter : kJournalLetters) {
    const std::string journal = JournalName(letter);
    if (!run.files.FileExists(run.settings.WildCatDir + journal)) continue;
    if (IsUndoData(run.files, run.settings.WildCatDir, journal)) continue;
    RunProblem waits{"An interrupted run waits to be put back (" + run.settings.WildCatDir + journal +
                         "); --dry-run changes nothing, so it cannot put the board back: start Talvorn "
                         "without --dry-run first.",
                     {}};
    front.Problem(waits.message);
    return StageEnd{RunEnd::kRefused, std::move(waits)};
  }
  return std::nullopt;
}

std::optional<StageEnd> FinishInterruptedRun(BoardRun& run, RunFrontEnd& front) {
  if (run.write_nothing) return RefuseIfInterruptedRunWaits(run, front);
  // Putting back renames the board's files as surely as a run does.
  const BoardUse use = LookForBoardUse(run.files, DirectoriesBeforeReading(run.files, run.settings));
  if (std::optional<StageEnd> held = RefuseIfHeld(run, front, use)) return held;
  const PutBackProgress progress = [&front](std::string_view phase, size_t done, size_t total) {
    front.PuttingBack(phase, done, total);
  };
  const InterruptedRun interrupted = FinishInterruptedRun(run.files, run.settings, run.own_files(), front, progress);
  front.PutBackEnded();
  if (interrupted.refused) return Stop(front, std::move(interrupted.refused->problem), interrupted.refused->cause);
  if (!interrupted.notice.empty()) front.BoardPutBack(interrupted.notice);
  return std::nullopt;
}

// The lock, then what an interrupted run left: before any board file is looked for,
// since a run cut short may have left one of them missing for a moment.
std::optional<StageEnd> SecureBoard(BoardRun& run, RunFrontEnd& front) {
  if (std::optional<StageEnd> refused = LockBoard(run, front)) return refused;
  return FinishInterruptedRun(run, front);
}

// TALVORN.CFG's lines into run.settings, and the board's names from then on; said as
// missing when it will not open.
std::optional<StageEnd> ReadSettings(BoardRun& run, RunFrontEnd& front, std::vector<ConfigurationWarning>& warnings) {
  const OwnFiles own = run.own_files();
  run.files.DeclareOwnFiles(own.Names(run.error_file));
  int error = 0;
  std::optional<TextReader> reader = run.files.OpenText(own.configuration, error);
  // Read before the first window, which QUICK opens at once.
  if (reader) {
    run.DeletionsAllowed = true;
    warnings = ReadConfigurationLines(*reader, run.settings, run.files.drives());
    reader->Close();
  }
  front.Status(RunStatus::kReadingConfiguration);
  if (!reader) {
    RunProblem missing{MissingConfigurationMessage(run.files, own, error), {}};
    front.ConfigurationMissing(missing.message);
    return StageEnd{RunEnd::kNoConfiguration, std::move(missing)};
  }
  // Names without a drive letter lie on the board from here on; the program's own files
  // stay where the sysop put them.
  run.files.SetBoard(run.settings.WildCatDir, own.Names(run.error_file));
  return std::nullopt;
}

}  // namespace

std::optional<StageEnd> RefuseIfHeld(BoardRun& run, RunFrontEnd& front, const BoardUse& use) {
  if (!use.unseen.empty() && !std::exchange(run.unseen_said, true)) front.Note(use.unseen);
  if (!use.in_use()) return std::nullopt;
  RunProblem held = BoardInUseProblem(use);
  front.BoardInUse(held);
  return StageEnd{RunEnd::kBoardInUse, std::move(held)};
}

void RunFrontEnd::BoardInUse(const RunProblem& problem) {
  for (const std::string& note : problem.notes) Problem(note);
  Stopped(problem.message);
}

std::optional<StageEnd> ReadConfiguration(BoardRun& run, RunFrontEnd& front) {
  std::vector<ConfigurationWarning> warnings;
  if (std::optional<StageEnd> end = ReadSettings(run, front, warnings)) return end;

  // Without a board directory the checks say so; the lock waits for one.
  const bool board_known = run.settings.WildCatGiven && run.files.DirectoryExists(run.settings.WildCatDir);
  if (board_known) {
    if (std::optional<StageEnd> end = SecureBoard(run, front)) return end;
  }
  front.Status(RunStatus::kCheckingConfiguration);
  bool passed = true;
  std::set<char> failed_drives;
  const std::optional<UnexpectedFailure> unreadable =
      CheckSettings(run.settings, run.files, [&](const ConfigurationFailure& failure) {
        front.ConfigurationFailed(failure);
        passed = false;
        if (failure.path) {
          if (const std::optional<char> letter = DriveLetterOf(failure.path->dos_name)) failed_drives.insert(*letter);
        }
      });
  if (unreadable) return StageEnd::Failed(*unreadable);
  // Every failure on a drive whose directory does not exist has one cause: its DRIVE line.
  for (const char letter : failed_drives) {
    const std::optional<fs::path> host = run.files.drives().Mapped(letter);
    if (!host || run.files.IsHostDirectory(*host)) continue;
    front.Problem(std::string("The DRIVE ") + letter + ": line of TALVORN.CFG leads to " + host->string() +
                  ", which does not exist: every path on drive " + letter +
                  ": fails. talvorn --check shows where each path leads.");
  }
  // A keyword this version does not know only warns: a TALVORN.CFG written for another
  // version keeps working, and a typo no longer passes in silence.
  for (const ConfigurationWarning& warning : warnings) {
    front.ConfigurationWarned(warning);
    if (warning.stops) passed = false;
  }
  front.ConfigurationEnded();
  if (!passed) return StageEnd{RunEnd::kRefused};
  if (!board_known) return SecureBoard(run, front);
  return std::nullopt;
}

std::optional<StageEnd> ReadConfigurationForUndo(BoardRun& run, RunFrontEnd& front) {
  std::vector<ConfigurationWarning> warnings;
  if (std::optional<StageEnd> end = ReadSettings(run, front, warnings)) return end;
  if (!run.settings.WildCatGiven || !run.files.DirectoryExists(run.settings.WildCatDir)) {
    RunProblem no_board{"TALVORN.CFG names no WILDCAT directory that exists.", {}};
    front.ConfigurationFailed({ErrorWidth::kWide, no_board.message, {}});
    return StageEnd{RunEnd::kRefused, std::move(no_board)};
  }
  return SecureBoard(run, front);
}

std::optional<StageEnd> ReadBbsConfiguration(BoardRun& run, RunFrontEnd& front) {
  StopOr<BbsSnapshot> snapshot = ReadBbsConfiguration(run.files, run.settings.WildCatDir);
  if (snapshot.stopped() && snapshot.stop().failure) return StageEnd::Failed(*snapshot.stop().failure);
  if (snapshot.stopped()) return Stop(front, {snapshot.stop().message, {}});
  run.makewild_record = std::move(snapshot->makewild_record);
  run.node_info_record = std::move(snapshot->node_info_record);
  run.OldConferenceCount = snapshot->conference_count;
  run.NewConferenceCount = snapshot->conference_count;
  if (!snapshot->room_for_deletions) {
    run.DeletionsAllowed = false;
    front.DeletionsRefused();
  }
  return std::nullopt;
}

std::optional<StageEnd> ReadConferenceList(BoardRun& run, RunFrontEnd& front) {
  front.Status(RunStatus::kReadingConferences);
  StopOr<ConferenceList> list = ReadConferenceList(run.files, run.settings.WildCatDir);
  if (list.stopped()) return Stop(front, {list.stop().message, {}});
  run.conferences = std::move(*list);
  front.ReadingConferencesEnded();
  const std::string& dir = run.settings.WildCatDir;
  run.read_stamps = StampsOf(run.files, {dir + "CONFDESC.DAT", dir + "MAKEWILD.DAT",
                                         UserPath(run.makewild_record) + "ALLUSERS.DAT"});
  return std::nullopt;
}

std::optional<StageEnd> RefuseIfInUse(BoardRun& run, RunFrontEnd& front) {
  // A run that writes nothing leaves a node alone; --check says whether one is up.
  if (run.write_nothing) return std::nullopt;
  const std::vector<std::string> directories =
      KnownBoardDirectories(run.settings, run.makewild_record, run.conferences);
  return RefuseIfHeld(run, front, LookForBoardUse(run.files, directories));
}

PlanMade MakePlan(const BoardRun& run) {
  return MakePlan({run.conferences, run.settings, run.OldConferenceCount, run.makewild_record,
                   run.own_files().log, run.today()},
                  run.files);
}

std::optional<StageEnd> CheckPlan(const BoardRun& run, RunFrontEnd& front, const Plan& plan,
                                  const DirectoryProbe& writable) {
  const OwnFiles own = run.own_files();
  RunProblems problems = FindPlanProblems(run.files, plan, own.Names(run.error_file), writable, 1);
  if (problems.empty()) return std::nullopt;
  if (problems.front().failure) return StageEnd::Failed(*problems.front().failure);
  return Stop(front, std::move(problems.front()));
}

std::vector<std::string> PreviewOfEdits(const BoardRun& run) {
  DosFiles::Hold hold(run.files);
  try {
    const PlanMade made = MakePlan(run);
    if (made.refused) return {"The run would stop before any change:", "  " + made.refused->message};
    return PreviewLines(PreviewRun(*made.plan, run.files));
  } catch (const UnexpectedFailure& failure) {
    return {"The run would stop before any change:", std::string("  ") + failure.what()};
  }
}

void ReportFilesLeftUnderTemporaryNames(const BoardRun& run, RunReporter& reporter, const Plan& plan) {
  try {
    std::set<fs::path> reported;
    for (const PlannedFile& file : plan.files) {
      if (file.temporary_for.empty() || !run.files.FileExists(file.name)) continue;
      // A new version cut short beside the intact file is only a leftover.
      if (file.use == FileUse::kCreate && run.files.FileExists(file.temporary_for)) continue;
      const std::optional<fs::path> path = run.files.Resolve(file.name);
      if (!path || !reported.insert(*path).second) continue;
      reporter.Problem("Left under a temporary name: " + std::string(file.ReportedName()) + " (for " +
                       std::string(file.temporary_for) + ")");
    }
  } catch (...) {
    // The failure being reported is the one that counts; this is a courtesy on top.
  }
}

StageEnd RunBoard(BoardRun& run, RunFrontEnd& front) { return Session(run, front).Run(); }

}  // namespace talvorn
