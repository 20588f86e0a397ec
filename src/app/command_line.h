#pragma once
// The command line. Without arguments the program opens the conference list as it
// always has; each option is one field here, parsed in one place.
#include <optional>
#include <ostream>
#include <string>

namespace talvorn {

struct CommandLine {
  // --check: read TALVORN.CFG and the board, print every problem, change nothing.
  bool check = false;
  // --no-mouse: leave mouse reporting off, so that the terminal's own selection works.
  bool no_mouse = false;
  // --apply FILE (or "-"): the edits of an edit file, made without the editor.
  std::optional<std::string> apply;
  // --dry-run: with --apply, print what the run would do and change nothing.
  bool dry_run = false;
  // --undo: put the board back as it was before the last completed run.
  bool undo = false;
  // --yes: with --apply or --undo, go ahead without asking.
  bool yes = false;
  // --verbose: with --undo, list every file rather than counts per directory.
  bool verbose = false;
  // --config FILE: the configuration to read instead of TALVORN.CFG beside the program.
  std::string config;
  // --quick: windows open at once, without growing (as QUICK in TALVORN.CFG).
  bool quick = false;
};

struct ParsedCommandLine {
  CommandLine options;
  // Set when the command line has been answered already (--help, --version, a usage
  // error): the program ends with this code, touching nothing.
  std::optional<int> exit_now;
};

// --help and --version are answered on `out`, a usage error on `err`.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace talvorn
