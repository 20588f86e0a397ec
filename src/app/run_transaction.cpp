#include "app/run_transaction.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/processing.h"
#include "app/report_error.h"
#include "run/run_journal.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "platform/visible_text.h"
#include "screen/status_window.h"

namespace talvorn {
namespace {

constexpr const char* kPutBack = "The run did not complete; the board was put back as it was before it.";
constexpr const char* kNotPutBack =
    "The run did not complete and the board could not be put back now; Talvorn puts it back at its next start.";

// Where a DOS name leads, for a message the sysop acts on.
std::string HostNameOf(const DosFiles& files, const std::string& dos_name) {
  const std::optional<std::filesystem::path> host = files.Resolve(dos_name);
  return host ? host->string() : dos_name;
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void AppendLogLine(RunState& state, const std::string& line) {
  if (!state.settings.LogActions) return;
  const std::string log_name = state.own_files().log;
  std::optional<TextWriter> log =
      state.files.FileExists(log_name) ? state.files.AppendText(log_name) : state.files.CreateText(log_name);
  if (!log) return;
  try {
    log->WriteLine(line);
    log->Close();
  } catch (const UnexpectedFailure&) {
    // The log is a courtesy; the window and TALVORN.ERR have said it already.
  }
}

// After a step failed: the board goes back, and the words the failure left say so.
void PutBackAfterFailure(RunState& state, RunJournal& journal) {
  bool put_back = false;
  std::string why;
  Restoration restoration;
  try {
    restoration = journal.RollBack();
    put_back = true;
  } catch (const std::exception& failure) {
    // The journal stays; the next start finishes the job.
    why = failure.what();
  }
  const char* said = put_back ? kPutBack : kNotPutBack;
  try {
    if (!put_back) ReportProblem(state, "Putting the board back stopped: " + why);
    for (const std::string& name : restoration.left) ReportProblem(state, "Left where it is: " + name);
    ReportProblem(state, said);
  } catch (const std::exception&) {
  }
  state.message_after_screen = said;
  // Short enough for the status window the report leaves on screen.
  state.failure_note = put_back ? "The board was put back." : "Board put back at the next start.";
  state.screen.WriteLine(state.failure_note);
  state.screen.Refresh(true);
}

}  // namespace

void RunStepsAsOneUnit(RunState& state, const Plan& plan, const RunPart& run_part) {
  const auto run = [&](const char* name, const std::function<void()>& part) {
    if (run_part) {
      run_part(name, part);
    } else {
      part();
    }
  };
  std::optional<RunJournal> journal;
  bool committed = false;
  try {
    run("JournalBegin", [&] { journal.emplace(RunJournal::Begin(state.files, state.settings.WildCatDir, plan)); });
    // Nothing a step writes counts before the commit, which flushes it all: the disk
    // writes the new files back while the next steps run.
    state.files.DeferSyncs();
    for (const ProcessingStep* step : ProcessingSteps()) {
      if (!step->HasWork(plan)) continue;
      if (!step->ChangesBoard() && !committed) {
        run("JournalCommit", [&] { journal->Commit(); });
        committed = true;
      }
      run(step->Name(), [&] {
        if (!committed) journal->StepBegins(step->Name());
        RunStep(state, plan, *step);
      });
    }
    if (!committed) run("JournalCommit", [&] { journal->Commit(); });
  } catch (...) {
    state.files.DropDeferredSyncs();
    if (journal && !committed) PutBackAfterFailure(state, *journal);
    throw;
  }
}

void FinishInterruptedRun(RunState& state) {
  StartRecovery recovery;
  bool window_open = false;
  std::string last_phase;
  const PutBackProgress progress = [&](std::string_view phase, size_t done, size_t total) {
    if (!window_open) {
      OpenStatusWindow(state.screen, " Putting the board back ");
      window_open = true;
    }
    if (phase != last_phase) {
      last_phase = phase;
      ShowStatusText(state.screen, phase);
    } else if (!state.screen.FrameDue()) {
      return;
    }
    ShowProgress(state.screen, "An interrupted run is being put back.",
                 std::to_string(done) + " of " + std::to_string(total));
  };
  try {
    recovery = FinishUnfinishedJournals(state.files, state.settings.WildCatDir, progress);
  } catch (const UnexpectedFailure& failure) {
    if (window_open) CloseStatusWindow(state.screen);
    ReportFatalError(state, std::string("Cannot put back an interrupted run: ") + failure.what());
  }
  if (window_open) CloseStatusWindow(state.screen);
  if (!recovery.untrusted.empty()) {
    // Never obeyed, never removed: it may be a run's record damaged, or no run's at all.
    for (size_t i = 1; i < recovery.untrusted.size(); ++i) {
      const UntrustedJournal& journal = recovery.untrusted[i];
      ReportProblem(state, "Not a journal Talvorn can trust, left as it is: " + HostNameOf(state.files, journal.file) +
                               " (" + journal.why + ")");
    }
    const UntrustedJournal& journal = recovery.untrusted.front();
    ReportFatalError(state, "Not a journal Talvorn can trust, left as it is: " + HostNameOf(state.files, journal.file) +
                                " (" + journal.why + "). Nothing was changed; move it away once the board is known to be whole.");
  }
  if (!recovery.restoration) return;
  const Restoration& restoration = *recovery.restoration;
  const std::string summary = "An interrupted run was found; the board was put back as it was before it (" +
                              Counted(restoration.restored.size(), "file restored", "files restored") + ", " +
                              Counted(restoration.removed.size(), "file of the run removed", "files of the run removed") +
                              ").";
  ReportProblem(state, summary);
  for (const std::string& name : restoration.missing) ReportProblem(state, "Not found to put back: " + name);
  for (const std::string& name : restoration.left) ReportProblem(state, "Left where it is: " + name);
  AppendLogLine(state, VisibleControlBytes(summary));
  std::vector<std::string> lines = {"An interrupted run was found on this board.",
                                    "The board was put back as it was before that run:",
                                    Counted(restoration.restored.size(), "file restored, ", "files restored, ") +
                                        Counted(restoration.removed.size(), "file of the run removed.",
                                                "files of the run removed.")};
  if (!restoration.left.empty() || !restoration.missing.empty()) {
    lines.push_back(Counted(restoration.left.size() + restoration.missing.size(), "file needs a look: ",
                            "files need a look: ") + "see TALVORN.ERR.");
  } else {
    lines.push_back("TALVORN.ERR has the details.");
  }
  ShowNoticeWindow(state.screen, " Board put back ", lines);
}

}  // namespace talvorn
