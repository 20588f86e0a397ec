/*
 * Runs the steps of a plan between a journal begun before the first of them and a commit made
 * before the first step with work that leaves the board alone, or after the loop when there is no
 * such step. A stop or an exception before the commit rolls the journal back; after it, the
 * changes stand, and `committed` is what tells the two apart. When a run was cut off before either
 * could happen, FinishInterruptedRun deals with its journal at the next start: it refuses the
 * board or tells what was put back.
 */
#include "run/run_transaction.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bbsfiles/action_log.h"
#include "platform/failure.h"
#include "run/run_plan.h"

namespace talvorn {
namespace {

constexpr const char* kPutBack = "The run did not complete; the board was put back as it was before it.";
constexpr const char* kNotPutBack =
    "The run did not complete and the board could not be put back now; Talvorn puts it back at its next start.";
constexpr const char* kChangedDuringRun =
    "The run did not complete, and another program changed the board's files while it ran: nothing was put back, "
    "so that nothing it wrote is lost. TALVORN.ERR names the files; Talvorn will not open this board until they are "
    "as the run left them.";

// Where a DOS name leads, for a message the sysop acts on.
std::string HostNameOf(const DosFiles& files, const std::string& dos_name) {
  // A name that does not resolve is shown as the DOS name, so the message still names something.
  const std::optional<std::filesystem::path> host = files.Resolve(dos_name);
  return host ? host->string() : dos_name;
}

// After a step failed: the board goes back, and the reporter says so, after what
// stopped the run (`failure`, when it was no step's report).
void PutBackAfterFailure(RunJournal& journal, RunReporter& reporter, const std::string& failure = {}) {
  bool put_back = false;
  std::string why;
  Restoration restoration;
  // RollBack ends in one of three ways: nothing blocked, which counts as put back; some names
  // blocked, because the board changed; or an exception, which leaves `restoration` empty and
  // `why` filled.
  try {
    restoration = journal.RollBack();
    put_back = restoration.blocked.empty();
  } catch (const std::exception& failure) {
    // The journal stays; the next start finishes the job.
    why = failure.what();
  }
  const bool blocked = !restoration.blocked.empty();
  // An exception leaves the blocked list empty, so it falls through to kNotPutBack, which promises
  // another try at the next start. Blocked files get their own sentence, since the next start will
  // refuse the board instead.
  const char* said = put_back ? kPutBack : blocked ? kChangedDuringRun : kNotPutBack;
  // A reporter that throws here must not hide what stopped the run: the exception is dropped,
  // PutBack is still called below, and a caller inside its own handler can rethrow the first
  // failure.
  try {
    if (!failure.empty()) reporter.Problem("Unexpected failure: " + failure);
    if (!put_back && !blocked) reporter.Problem("Putting the board back stopped: " + why);
    for (const std::string& name : restoration.blocked) reporter.Problem("Not put back, the board changed: " + name);
    for (const std::string& name : restoration.left) reporter.Problem("Left where it is: " + name);
    for (const std::string& name : restoration.changed) reporter.Problem("Kept as the board changed it: " + name);
    reporter.Problem(said);
  } catch (const std::exception&) {
  }
  // Short enough for the status window the report leaves on screen.
  reporter.PutBack(put_back, said, put_back ? "The board was put back." : "Board put back at the next start.");
}

// The commit; one whose last line was written but not flushed counts as made, and says so.
MaybeStop CommitSaying(RunJournal& journal, RunReporter& reporter) {
  // Asked before the commit, while the journal can still be rolled back. The stop returned here
  // leaves the caller's `committed` false, and that is what makes it put the board back.
  if (MaybeStop stop = journal.CheckOriginalsUnchanged()) return stop;
  // CommitUncertain is the only exception taken as success: the empty value returned below makes
  // the caller set `committed`, so no roll back follows. Any other exception goes up with
  // `committed` still false, and the board is put back.
  try {
    journal.Commit();
  } catch (const CommitUncertain& failure) {
    reporter.Problem(std::string("The run completed, but the disk reported a failure while its completion was "
                                 "recorded (") +
                     failure.what() +
                     "). The board holds the new numbering; should a power failure have lost that record, the "
                     "next start puts the board back by its content, losing nothing written since. To undo the "
                     "run: talvorn --undo.");
  }
  return {};
}

}  // namespace

std::optional<RunProblem> RunStepsAsOneUnit(DosFiles& files, const Plan& plan, Progress& progress,
                                            RunReporter& reporter, const RunPart& run_part) {
  // Whatever `run_part` does around a part, it has to call it before it returns: the parts fill
  // `journal` and `stop` by reference, and the code after each call reads them at once.
  const auto run = [&](const char* name, const std::function<void()>& part) {
    if (run_part) {
      run_part(name, part);
    } else {
      part();
    }
  };
  // Empty until Begin has returned. If Begin throws, the handler below finds no journal and has
  // nothing to roll back.
  std::optional<RunJournal> journal;
  bool committed = false;
  MaybeStop stop;
  std::optional<RunProblem> stopped;
  try {
    run("JournalBegin", [&] {
      journal.emplace(RunJournal::Begin(files, plan.settings().WildCatDir, plan));
      journal->RecordWrites();
    });
    // Nothing a step writes counts before the commit, which flushes it all: the disk
    // writes the new files back while the next steps run.
    files.DeferSyncs();
    for (const ProcessingStep* step : ProcessingSteps()) {
      // Asked before the commit test, so that a step without work cannot bring the commit forward.
      if (!step->HasWork(plan)) continue;
      // The first working step that leaves the board alone sets off the commit. With steps A and B
      // changing the board and C not, the order is A, B, commit, C; if C then stops, A and B stay
      // done.
      if (!step->ChangesBoard() && !committed) {
        run("JournalCommit", [&] { stop = CommitSaying(*journal, reporter); });
        // Leaves the loop with `committed` false, so the step that was waiting for the commit does
        // not run and the board goes back.
        if (stop) break;
        committed = true;
      }
      run(step->Name(), [&] {
        // The journal hears of a step before it runs, and only while it can still be rolled back.
        if (!committed) journal->StepBegins(step->Name());
        stop = step->Run(plan, files, progress);
      });
      if (stop) break;
    }
    // Reached uncommitted when each step that had work changes the board, or when none had work.
    if (!stop && !committed) run("JournalCommit", [&] { stop = CommitSaying(*journal, reporter); });
    if (stop) {
      // Said first; whatever saying it meets, the board still goes back below.
      stopped = RunProblem{stop->message, {}};
      reporter.Stopped(stopped->message);
    }
  } catch (...) {
    // The flushes were put off for the sake of the commit; before a roll back they have no more
    // use, so they go first, here and on the ordinary stop below.
    files.DropDeferredSyncs();
    if (journal && !committed) {
      std::string failure;
      try {
        // Rethrown inside the handler only to sort it by type and get its text. What is no
        // std::exception leaves `failure` empty, and the board is put back without that line.
        throw;
      } catch (const UnexpectedFailure& unexpected) {
        failure = unexpected.what();
        // Caught by reference, so the mark is set on the very object that the last `throw` passes
        // up, and whoever catches it there can see that it has been said.
        unexpected.reported = true;
      } catch (const std::exception& other) {
        failure = other.what();
      } catch (...) {
      }
      PutBackAfterFailure(*journal, reporter, failure);
    }
    throw;
  }
  if (!stopped) return std::nullopt;
  files.DropDeferredSyncs();
  // A step that stopped after the commit is still returned as the report, but its run is not
  // rolled back.
  if (journal && !committed) PutBackAfterFailure(*journal, reporter);
  return stopped;
}

InterruptedRun FinishInterruptedRun(DosFiles& files, const Settings& settings, const OwnFiles& own,
                                    RunReporter& reporter, const PutBackProgress& progress) {
  InterruptedRun result;
  StartRecovery recovery;
  try {
    // The refusals below are returned as values without a word to the reporter; only a run that
    // was put back is reported from here. Exceptions other than UnexpectedFailure go up.
    recovery = FinishUnfinishedJournals(files, settings.WildCatDir, progress);
  } catch (const UnexpectedFailure& failure) {
    result.refused = Refusal{{std::string("Cannot put back an interrupted run: ") + failure.what(), {}},
                             StopCause::kPutBackFailed};
    return result;
  }
  if (!recovery.untrusted.empty()) {
    // Never obeyed, never removed: it may be a run's record damaged, or no run's at all.
    RunProblem refused;
    // Starts at 1 because the first journal is named in the message itself: of three, one is in
    // the report and two are in the notes.
    for (size_t i = 1; i < recovery.untrusted.size(); ++i) {
      const UntrustedJournal& journal = recovery.untrusted[i];
      refused.notes.push_back("Not a journal Talvorn can trust, left as it is: " + HostNameOf(files, journal.file) +
                              " (" + journal.why + ")");
    }
    const UntrustedJournal& journal = recovery.untrusted.front();
    refused.message = "Not a journal Talvorn can trust, left as it is: " + HostNameOf(files, journal.file) + " (" +
                      journal.why + "). Nothing was changed; move it away once the board is known to be whole.";
    result.refused = Refusal{std::move(refused), StopCause::kJournalRefused};
    return result;
  }
  if (!recovery.blocked.empty()) {
    // The board was used after the run stopped: putting it back now could cost what was
    // written since, so nothing moves until the sysop has looked.
    RunProblem refused;
    const std::string& first = recovery.blocked.front();
    refused.message = "An interrupted run was found, but the board was used since: nothing was put back, so that "
                      "nothing written since is lost. Not as the run left it: " +
                      first.substr(0, first.find(" (")) +
                      (recovery.blocked.size() > 1 ? " and " + CountOf(recovery.blocked.size() - 1, "more", "more") : "") +
                      ". TALVORN.ERR says what to do.";
    // Every name goes in with its reason, the first one too, since the message above shortened it.
    for (const std::string& name : recovery.blocked) refused.notes.push_back("Changed since the run: " + name);
    refused.notes.push_back(
        "Talvorn will not open this board until each file named is as the run left it. Once the board is known to "
        "be whole as it stands, move the journal (TALVORN.JNA or TALVORN.JNB in the Wildcat! directory) away: the "
        "originals the run put aside stay in its TALVORN.UNA or TALVORN.UNB directories.");
    result.refused = Refusal{std::move(refused), StopCause::kJournalRefused};
    return result;
  }
  // No run was put back: both fields stay empty and the start goes on in silence.
  if (!recovery.restoration) return result;
  const Restoration& restoration = *recovery.restoration;
  const std::string summary = "An interrupted run was found; the board was put back as it was before it (" +
                              CountOf(restoration.restored.size(), "file restored", "files restored") + ", " +
                              CountOf(restoration.removed.size(), "file of the run removed", "files of the run removed") +
                              ").";
  reporter.Problem(summary);
  for (const std::string& name : restoration.missing) reporter.Problem("Not found to put back: " + name);
  for (const std::string& name : restoration.left) reporter.Problem("Left where it is: " + name);
  for (const std::string& name : restoration.changed) reporter.Problem("Kept as the board changed it: " + name);
  // The log is a courtesy; the window and TALVORN.ERR have said it already.
  if (settings.LogActions) AppendToLog(files, own.log, {summary});
  result.notice = {"An interrupted run was found on this board.",
                   "The board was put back as it was before that run:",
                   CountOf(restoration.restored.size(), "file restored, ", "files restored, ") +
                       CountOf(restoration.removed.size(), "file of the run removed.", "files of the run removed.")};
  if (!restoration.changed.empty()) {
    result.notice.push_back(CountOf(restoration.changed.size(), "file the board changed since was kept as it is.",
                                    "files the board changed since were kept as they are."));
  }
  // Files left and files missing are added into one count, so one left and two missing give three.
  // Files kept as the board changed them have their own line above and do not count here.
  if (!restoration.left.empty() || !restoration.missing.empty()) {
    result.notice.push_back(CountOf(restoration.left.size() + restoration.missing.size(), "file needs a look: ",
                                    "files need a look: ") +
                            "see TALVORN.ERR.");
  } else {
    result.notice.push_back("TALVORN.ERR has the details.");
  }
  return result;
}

}  // namespace talvorn
