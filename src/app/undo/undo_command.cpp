/*
 * Undoes the last completed run and tells the operator about it in plain lines. RunUndo opens a
 * Session on the board, looks at what the undo would do, asks, and then has the session do it.
 * UndoFrontEnd prints what the session reports while opening, and OpeningEnd turns a stopped
 * opening into an exit code. Signals are held in two stretches, the opening and the undo itself,
 * but not while the question waits for its answer.
 */
#include "app/undo/undo_command.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ask_yes_no.h"
#include "app/exit_codes.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/signal_guard.h"
#include "platform/visible_text.h"
#include "run/session.h"

namespace talvorn {
namespace {

void List(std::ostream& out, const std::vector<std::string>& names) {
  for (const std::string& name : names) out << "  " << VisibleControlBytes(name) << "\n";
}

std::string DirectoryOf(const std::string& name) { return std::string(SplitDosName(name).directory); }

// Only a count of one takes the singular: 0 gives "0 files", 1 gives "1 file".
std::string Files(size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// Counts per directory: a run touches thousands of files in a handful of directories.
void Summary(std::ostream& out, const UndoCheck& check) {
  // In each pair, first counts files put back and second files removed. A new entry starts at zero
  // for both, so a directory found in just one list still prints a full line: two restores and no
  // removal give "2 put back, 0 removed".
  std::map<std::string, std::pair<size_t, size_t>> per_directory;
  for (const std::string& name : check.restores) ++per_directory[DirectoryOf(name)].first;
  for (const std::string& name : check.removes) ++per_directory[DirectoryOf(name)].second;
  for (const auto& [directory, counts] : per_directory) {
    out << "  " << VisibleControlBytes(directory) << ": " << counts.first << " put back, " << counts.second
        << " removed\n";
  }
}

// The message is followed directly by another sentence, so it has to bring its own full stop.
void SayInUse(std::ostream& out, const RunProblem& problem) {
  for (const std::string& note : problem.notes) out << "  " << VisibleControlBytes(note) << "\n";
  out << VisibleControlBytes(problem.message) << " Nothing was undone.\n";
}

// The session's opening said in plain lines: the lock, an interrupted run put back as a
// start puts it back, and what stops the undo before it looks.
class UndoFrontEnd : public RunFrontEnd {
 public:
  explicit UndoFrontEnd(std::ostream& out) : out_(out) {}

  void Problem(std::string_view message) override { out_ << VisibleControlBytes(message) << "\n"; }
  // A sentence of its own already says that nothing was changed.
  void Stopped(std::string_view message) override {
    out_ << VisibleControlBytes(message) << (message.ends_with('.') ? "\n" : "; nothing was undone.\n");
  }
  void PutBack(bool, std::string_view, std::string_view) override {}
  void Status(RunStatus) override {}
  void ConfigurationMissing(const std::string& message) override { out_ << message << "\n"; }
  void ConfigurationFailed(const ConfigurationFailure& failure) override { out_ << failure.message << "\n"; }
  void ConfigurationWarned(const ConfigurationWarning&) override {}
  void PuttingBack(std::string_view, size_t, size_t) override {}
  void PutBackEnded() override {}
  // The problems said have told it, line by line.
  void BoardPutBack(const std::vector<std::string>&) override {}
  void DeletionsRefused() override {}
  // An undo has no edit step, so if asked for one the front end refuses.
  RunEdit Edit(BoardRun&) override { return RunEdit::kRefused; }
  Progress& StepProgress() override { return progress_; }
  void HoldSignals(bool) override {}
  void Note(std::string_view text) override { out_ << text << "\n"; }
  void BoardInUse(const RunProblem& problem) override { SayInUse(out_, problem); }

 private:
  // Held by reference: the stream must outlive the front end.
  std::ostream& out_;
  SilentProgress progress_;
};

// The exit code of an undo the opening stopped.
int OpeningEnd(const StageEnd& opened) {
  // The end is judged first, and the cause counts only for ends not listed here. A kRefused end
  // therefore gives kExitConfiguration whatever its cause.
  switch (opened.end) {
    case RunEnd::kNoConfiguration:
    case RunEnd::kRefused:
      return kExitConfiguration;
    case RunEnd::kBoardInUse:
      return kExitBoardInUse;
    case RunEnd::kFailed:
      return kExitUnexpectedFailure;
    default:
      break;
  }
  switch (opened.cause) {
    case StopCause::kBoardInUse:
      return kExitBoardInUse;
    case StopCause::kPutBackFailed:
      return kExitUnexpectedFailure;
    case StopCause::kJournalRefused:
      return kExitProblemsFound;
    case StopCause::kReport:
      break;
  }
  // Reached for kReport and for a cause with no case of its own.
  return kExitFatalReport;
}

}  // namespace

int RunUndo(const OwnFiles& own, DosFiles& files, std::istream& in, std::ostream& out, const UndoOptions& options) {
  // The session is built on the run and the front end, so it is declared last and destroyed first.
  BoardRun run(files);
  run.own = own;
  run.command = options.command;
  UndoFrontEnd front(out);
  Session session(run, front);
  try {
    // Files are moved with the signals that end a program held (an interrupted run put
    // back first): one that came is said once the moves are done.
    SignalGuard recovering;
    // An empty result means the opening succeeded and the undo may go on; a value says how it was
    // stopped.
    const std::optional<StageEnd> opened = session.OpenForUndo();
    // Released before the result is examined, so the hold doesn't last into the question. If the
    // opening stopped and a signal came too, the opening's exit code wins.
    const int recovery_signal = recovering.Release();
    if (opened && opened->failure) {
      out << "talvorn: " << opened->failure->what() << " (error " << opened->failure->code << "); nothing was undone.\n";
    }
    if (opened) return OpeningEnd(*opened);
    if (recovery_signal != 0) {
      out << "talvorn: " << SignalName(recovery_signal) << "; nothing was undone.\n";
      // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130.
      return 128 + recovery_signal;
    }
    const UndoLook look = session.LookAtUndo();
    const UndoCheck& check = look.check;
    if (!check.available) {
      out << "Nothing to undo: no completed run has left undo data on this board.\n";
      return kExitProblemsFound;
    }
    out << "The last run, begun " << WhenBegun(check.begun_ns) << ", changed the board.\n";
    // Blocked files are reported ahead of a board in use, so when both hold the exit code is
    // kExitProblemsFound.
    if (!check.blocked.empty()) {
      out << "Undo refused: the board has been used since that run, and undoing it would lose these files "
             "(nothing was changed):\n";
      List(out, check.blocked);
      out << "Move them away and run " << options.command << " --undo again, or keep the run.\n";
      return kExitProblemsFound;
    }
    if (look.in_use) {
      SayInUse(out, *look.in_use);
      return kExitBoardInUse;
    }
    out << "Undoing it puts back " << Files(check.restores.size()) << " and removes " << Files(check.removes.size())
        << " that the run wrote:\n";
    if (options.verbose) {
      out << "Put back:\n";
      List(out, check.restores);
      out << "Removed:\n";
      List(out, check.removes);
    } else {
      Summary(out, check);
      out << "(" << options.command << " --undo --verbose lists every file.)\n";
    }
    if (!options.assume_yes) {
      // The question may go to another stream than the lines above, so these are flushed to appear
      // before it.
      out.flush();
      switch (AskYesNoOnTerminal("Undo the last run?", in, options.ask_on != nullptr ? *options.ask_on : out,
                                 options.can_ask)) {
        // The one answer that leads on to the undo; the other two return from inside the switch.
        case Answer::kYes:
          break;
        case Answer::kNo:
          out << "Nothing was undone.\n";
          return kExitProblemsFound;
        case Answer::kNoTerminal:
          out << "No terminal to ask on: run again with --yes to undo without asking.\n";
          return kExitConfiguration;
      }
    }
    // Taken only after the answer, and each path below releases it by hand to learn whether a
    // signal came.
    SignalGuard undoing;
    // The look above may be out of date after the wait for an answer, so the result carries its
    // own in-use report and its own check, and both are examined before success is announced.
    const UndoDone undone = session.Undo();
    if (undone.in_use) {
      SayInUse(out, *undone.in_use);
      const int signo = undoing.Release();
      // Nothing was undone here, so a held signal decides the exit code; after a completed undo it
      // is only mentioned.
      return signo != 0 ? 128 + signo : kExitBoardInUse;
    }
    const UndoResult& result = undone.result;
    if (!result.check.blocked.empty()) {
      out << "Undo refused: the board changed while you were asked (nothing was changed):\n";
      List(out, result.check.blocked);
      const int signo = undoing.Release();
      return signo != 0 ? 128 + signo : kExitProblemsFound;
    }
    // These counts come from what was actually done, not from the earlier look.
    const Restoration& done = result.done;
    out << "The board is back as it was before the last run: " << Files(done.restored.size()) << " restored, "
        << Files(done.removed.size()) << " removed.\n";
    if (const int signo = undoing.Release(); signo != 0) {
      out << "talvorn: " << SignalName(signo) << " came while the board was put back; the undo completed.\n";
    }
    return kExitOk;
  } catch (const UnexpectedFailure& failure) {
    // Only UnexpectedFailure is turned into an exit code here; other exceptions pass to the
    // caller.
    out << "Undo stopped: " << failure.what() << " (error " << failure.code << "); run " << options.command
        << " --undo again to finish it.\n";
    return kExitUnexpectedFailure;
  }
}

}  // namespace talvorn
