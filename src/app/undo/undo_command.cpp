#include "app/undo/undo_command.h"

#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ask_yes_no.h"
#include "run/board_in_use.h"
#include "run/board_lock.h"
#include "run/configuration.h"
#include "app/exit_codes.h"
#include "run/journal/recovery.h"
#include "run/journal/undo.h"
#include "model/own_file_names.h"
#include "model/program_identity.h"
#include "model/settings.h"
#include "platform/failure.h"
#include "platform/signal_guard.h"
#include "platform/visible_text.h"

namespace talvorn {
namespace {

void List(std::ostream& out, const std::vector<std::string>& names) {
  for (const std::string& name : names) out << "  " << VisibleControlBytes(name) << "\n";
}

std::string DirectoryOf(const std::string& name) { return std::string(SplitDosName(name).directory); }

std::string Files(size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// "12/17/2026 at 20:41", local time.
std::string WhenBegun(int64_t begun_ns) {
  const std::time_t seconds = static_cast<std::time_t>(begun_ns / 1'000'000'000);
  std::tm local{};
  if (begun_ns <= 0 || ::localtime_r(&seconds, &local) == nullptr) return "at an unknown time";
  char text[40];
  std::strftime(text, sizeof text, "on %m/%d/%Y at %H:%M", &local);
  return text;
}

// Counts per directory: a run touches thousands of files in a handful of directories.
void Summary(std::ostream& out, const UndoCheck& check) {
  std::map<std::string, std::pair<size_t, size_t>> per_directory;
  for (const std::string& name : check.restores) ++per_directory[DirectoryOf(name)].first;
  for (const std::string& name : check.removes) ++per_directory[DirectoryOf(name)].second;
  for (const auto& [directory, counts] : per_directory) {
    out << "  " << VisibleControlBytes(directory) << ": " << counts.first << " put back, " << counts.second
        << " removed\n";
  }
}

void AppendUndoLog(DosFiles& files, const std::string& log_name, int64_t begun_ns, size_t restored,
                   size_t removed) {
  std::optional<TextWriter> log = files.FileExists(log_name) ? files.AppendText(log_name) : files.CreateText(log_name);
  if (!log) return;
  try {
    log->WriteLine(std::string(78, '-'));
    log->WriteLine(kBanner);
    log->WriteLine("Date: " + FormatDate(Today()));
    log->WriteLine("Undone: the run begun " + WhenBegun(begun_ns) + "; " + std::to_string(restored) +
                   " files came back, " + std::to_string(removed) + " files of the run were removed.");
    log->Close();
  } catch (const UnexpectedFailure&) {
    // The log is a courtesy; the board is back whatever it says.
  }
}

// True when no other program holds files in `directories`; otherwise says who does.
bool NotInUse(DosFiles& files, std::ostream& out, const std::vector<std::string>& directories, bool& unseen_said) {
  const BoardUse use = LookForBoardUse(files, directories);
  if (!use.unseen.empty() && !std::exchange(unseen_said, true)) out << use.unseen << "\n";
  if (!use.in_use()) return true;
  const RunProblem problem = BoardInUseProblem(use);
  for (const std::string& note : problem.notes) out << "  " << VisibleControlBytes(note) << "\n";
  out << VisibleControlBytes(problem.message) << " Nothing was undone.\n";
  return false;
}

// Where an undo renames files: the Wildcat directory (its journals) and the
// directories of every file it puts back or removes.
std::vector<std::string> UndoDirectories(const std::string& wildcat_dir, const UndoCheck& check) {
  std::vector<std::string> names{wildcat_dir};
  names.insert(names.end(), check.restores.begin(), check.restores.end());
  names.insert(names.end(), check.removes.begin(), check.removes.end());
  return DirectoriesOf(names);
}

}  // namespace

int RunUndo(const OwnFiles& own, DosFiles& files, std::istream& in, std::ostream& out, const UndoOptions& options) {
  std::optional<TextReader> reader = files.OpenText(own.configuration);
  if (!reader) {
    out << MissingConfigurationMessage(files, own, errno) << "\n";
    return kExitConfiguration;
  }
  Settings settings;
  ReadConfigurationLines(*reader, settings, files.drives());
  reader->Close();
  if (!settings.WildCatGiven || !files.DirectoryExists(settings.WildCatDir)) {
    out << "TALVORN.CFG names no WILDCAT directory that exists.\n";
    return kExitConfiguration;
  }
  files.SetBoard(settings.WildCatDir, own.Names());

  DosFiles::LockAttempt lock = files.LockExclusively(settings.WildCatDir + kLockFileName);
  if (!lock.lock) {
    if (lock.error != 0) {
      out << "Cannot lock the board: " << VisibleControlBytes(settings.WildCatDir + kLockFileName) << ": "
          << (lock.error == EMLINK ? "it has other names (hard links)" : std::strerror(lock.error))
          << "; nothing was undone.\n";
      return kExitFatalReport;
    }
    out << "Talvorn is already running on this board (process "
        << (lock.holder != 0 ? std::to_string(lock.holder) : std::string("unknown"))
        << "); nothing was undone.\n";
    return kExitBoardInUse;
  }
  bool unseen_said = false;
  if (!NotInUse(files, out, DirectoriesBeforeReading(files, settings), unseen_said)) return kExitBoardInUse;
  try {
    // Files are moved with the signals that end a program held: one that came is said
    // once the moves are done.
    SignalGuard recovering;
    const StartRecovery recovery = FinishUnfinishedJournals(files, settings.WildCatDir);
    const int recovery_signal = recovering.Release();
    if (recovery.restoration) {
      out << "An interrupted run was found and put back first (" << Files(recovery.restoration->restored.size())
          << " restored).\n";
      for (const std::string& name : recovery.restoration->left) out << "Left where it is: " << VisibleControlBytes(name) << "\n";
    }
    for (const UntrustedJournal& journal : recovery.untrusted) {
      out << "Not a journal Talvorn can trust, left as it is: " << VisibleControlBytes(journal.file) << " ("
          << journal.why << "); nothing was undone.\n";
    }
    if (!recovery.untrusted.empty()) return kExitProblemsFound;
    if (recovery_signal != 0) {
      out << "talvorn: " << strsignal(recovery_signal) << "; nothing was undone.\n";
      return 128 + recovery_signal;
    }
    const UndoCheck check = CheckUndo(files, settings.WildCatDir);
    if (!check.available) {
      out << "Nothing to undo: no completed run has left undo data on this board.\n";
      return kExitProblemsFound;
    }
    out << "The last run, begun " << WhenBegun(check.begun_ns) << ", changed the board.\n";
    if (!check.blocked.empty()) {
      out << "Undo refused: the board has been used since that run, and undoing it would lose these files "
             "(nothing was changed):\n";
      List(out, check.blocked);
      out << "Move them away and run " << options.command << " --undo again, or keep the run.\n";
      return kExitProblemsFound;
    }
    const std::vector<std::string> directories = UndoDirectories(settings.WildCatDir, check);
    if (!NotInUse(files, out, directories, unseen_said)) return kExitBoardInUse;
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
      out.flush();
      switch (AskYesNoOnTerminal("Undo the last run?", in, options.ask_on != nullptr ? *options.ask_on : out,
                                 options.can_ask)) {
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
    // A node may have been started while the sysop was asked.
    if (!NotInUse(files, out, directories, unseen_said)) return kExitBoardInUse;
    SignalGuard undoing;
    const UndoResult result = UndoLastRun(files, settings.WildCatDir);
    if (!result.check.blocked.empty()) {
      out << "Undo refused: the board changed while you were asked (nothing was changed):\n";
      List(out, result.check.blocked);
      const int signo = undoing.Release();
      return signo != 0 ? 128 + signo : kExitProblemsFound;
    }
    const Restoration& done = result.done;
    out << "The board is back as it was before the last run: " << Files(done.restored.size()) << " restored, "
        << Files(done.removed.size()) << " removed.\n";
    if (settings.LogActions) {
      AppendUndoLog(files, own.log, check.begun_ns, done.restored.size(), done.removed.size());
    }
    if (const int signo = undoing.Release(); signo != 0) {
      out << "talvorn: " << strsignal(signo) << " came while the board was put back; the undo completed.\n";
    }
    return kExitOk;
  } catch (const UnexpectedFailure& failure) {
    out << "Undo stopped: " << failure.what() << " (error " << failure.code << "); run " << options.command
        << " --undo again to finish it.\n";
    return kExitUnexpectedFailure;
  }
}

}  // namespace talvorn
