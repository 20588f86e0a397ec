#pragma once
// --apply: a reorganisation made from an edit file (see edit_script.h) without the
// editor and without a screen. Everything before and after the edits is the engine's
// run, as the list's: TALVORN.CFG, the lock, the board read, the check that nothing
// changed since, the plan, the preflight, the steps, the log and the backups. SIGHUP,
// SIGTERM and SIGINT are held while processing; one that came meanwhile ends the run
// once processing is done.
#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "run/board_run.h"
#include "screen/terminal_text.h"

namespace talvorn {

struct BatchOptions {
  std::string edit_file;  // a path on this machine, or "-" for standard input
  bool dry_run = false;   // print the preview, change nothing
  bool yes = false;       // process without asking
};

// Where a batch run reads and writes: the edit file (for "-") and the answer come from
// `in`, which is a terminal only when `terminal` says so; the preview, progress and
// summary go to `out`, broken into lines of `width`; every problem and what stops the
// run to `err`.
struct BatchStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;
  size_t width = 80;
  // The terminal's character set, whose glyphs stand for the line breaks a name holds;
  // UTF-8 when none is given.
  const TerminalCharset* charset = nullptr;
};

// Runs the edit file on the board `run` (its options set) names. Returns
// the exit code: 0 when processed, when the file changes nothing, for --dry-run and for
// a "no" answer; 1 for any of those after a problem that did not stop the run; 2 for a
// bad edit file or line, a configuration failure, or no terminal to ask on without
// --yes; 3 after a fatal report; 4 after an unexpected failure; 5 when another copy of
// Talvorn or another program holds the board (nothing changed). A signal that came while
// the run processed leaves the code of the completed run, and a line on `err` says so.
// With --dry-run no file is written, TALVORN.ERR and the board's lock file included.
int RunBatch(BoardRun& run, const BatchOptions& options, const BatchStreams& streams);

}  // namespace talvorn
