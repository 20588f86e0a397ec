#pragma once
// The command line. Without arguments the program opens the conference list as it
// always has; each option is one field here, parsed in one place.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

// A word as the shell reads it back unchanged: as it stands when it holds only
// characters no shell gives a meaning, in single quotes otherwise.
std::string ShellWord(std::string_view word);

// The program as the user started it, for the hints that name a command: the path it
// was started by (its bare name when it was found on PATH) and --config with its file
// when one was given, each quoted for the shell.
std::string CommandAsTyped(std::string_view started_as, const std::string& config);

// --help and --version are answered on `out`, a usage error on `err`.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace talvorn
