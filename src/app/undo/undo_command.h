#pragma once
// talvorn --undo: the board put back as it was before the last completed run, from the
// undo data that run kept. Plain lines, no full screen.
#include <istream>
#include <ostream>
#include <string>

#include "run/own_files.h"
#include "platform/dos_files.h"

namespace talvorn {

struct UndoOptions {
  bool assume_yes = false;  // --yes: no question asked
  bool can_ask = false;     // a terminal to ask (y/N) on
  bool verbose = false;     // --verbose: every file, not counts per directory
  // The program as the user started it, for the hints that name a command.
  std::string command = "talvorn";
  // Where the question is asked (the terminal's standard error); `out` when none.
  std::ostream* ask_on = nullptr;
};

// Exit codes: 0 restored; 1 nothing to undo, refused (a file the run wrote has changed
// since) or not confirmed; 2 TALVORN.CFG missing or unusable, or no terminal to ask on
// and no --yes; 3 the lock cannot be taken, or an interrupted run found first could not
// be put back; 4 the undo stopped on an unexpected failure; 5 another copy of Talvorn or
// another program holds the board. An interrupted run is put back first, as a start
// puts it back; a journal that cannot be trusted, or one whose board was used since, ends
// the undo with 1.
int RunUndo(const OwnFiles& own, DosFiles& files, std::istream& in, std::ostream& out, const UndoOptions& options);

}  // namespace talvorn
