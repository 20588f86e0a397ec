/*
 * Takes back the last completed run on a board, talking to the user over the given streams. The
 * configuration is read only to find the board's directory, where the lock and the undo data are.
 * With the lock taken, an interrupted run is rolled back first, then the undo is checked, listed,
 * confirmed and carried out. Each way out returns its own message and exit code.
 */
#include "driver/undo_command.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/ask_yes_no.h"
#include "driver/board_safety.h"
#include "driver/configuration.h"
#include "driver/exit_codes.h"
#include "driver/run_journal.h"
#include "model/program_identity.h"
#include "model/settings.h"
#include "platform/failure.h"
#include "platform/visible_text.h"

namespace talvorn {
namespace {

void List(std::ostream& out, const std::vector<std::string>& names) {
  for (const std::string& name : names) out << "  " << VisibleControlBytes(name) << "\n";
}

}  // namespace

int RunUndo(const OwnFiles& own, DosFiles& files, std::istream& in, std::ostream& out, const UndoOptions& options) {
  std::optional<TextReader> reader = files.OpenText(own.configuration);
  // MissingConfigurationMessage gets errno as OpenText left it, so no call that may set errno can
  // go between the two.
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
  files.SetBoard(settings.WildCatDir, {own.configuration, own.log});

  // The attempt is a local of the whole function, so it lives through the check, the question and
  // the undo itself.
  DosFiles::LockAttempt lock = files.LockExclusively(settings.WildCatDir + kLockFileName);
  if (!lock.lock) {
    out << "Talvorn is already running on this board (process "
        << (lock.holder != 0 ? std::to_string(lock.holder) : std::string("unknown"))
        << "); nothing was undone.\n";
    return kExitProblemsFound;
  }
  try {
    // This comes before CheckUndo, so the check looks at the board as it is after the roll-back.
    if (const std::optional<Restoration> interrupted = RollBackInterruptedRun(files, settings.WildCatDir)) {
      out << "An interrupted run was found and put back first (" << interrupted->restored.size()
          << " files restored).\n";
    }
    const UndoCheck check = CheckUndo(files, settings.WildCatDir);
    if (!check.available) {
      out << "Nothing to undo: no completed run has left undo data on this board.\n";
      return kExitProblemsFound;
    }
    // One changed file refuses the whole undo. The test stands before the question and outside
    // assume_yes, so --yes does not get past it.
    if (!check.changed.empty()) {
      out << "Undo refused: these files were written by the last run and have changed since (the board has "
             "been used); undoing would lose that:\n";
      List(out, check.changed);
      return kExitProblemsFound;
    }
    out << "Undoing the last run puts back " << check.restores.size() << " files:\n";
    List(out, check.restores);
    out << "and removes " << check.removes.size() << " files that the run wrote:\n";
    List(out, check.removes);
    if (!options.assume_yes) {
      // Only kYes leaves the switch and goes on to the undo; the other two answers return from the
      // function.
      switch (AskYesNoOnTerminal("Undo the last run?", in, out, options.can_ask)) {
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
    const Restoration done = UndoLastRun(files, settings.WildCatDir);
    out << "The board is back as it was before the last run: " << done.restored.size() << " files restored, "
        << done.removed.size() << " removed.\n";
    for (const std::string& name : done.missing) out << "Not found to put back: " << VisibleControlBytes(name) << "\n";
    // A missing file does not stop the undo: the rest is done, the name is listed, and the exit
    // code reports it.
    return done.missing.empty() ? kExitOk : kExitProblemsFound;
  } catch (const UnexpectedFailure& failure) {
    out << "Undo stopped: " << failure.what() << " (" << std::strerror(failure.code)
        << "); run talvorn --undo again to finish it.\n";
    return kExitFatalReport;
  }
}

}  // namespace talvorn
