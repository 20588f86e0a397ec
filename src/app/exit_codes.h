#pragma once
// The process's exit codes, so that a batch file or script that runs Talvorn before
// restarting the board can tell a failed run from a good one. An unexpected failure
// exits with its error's number instead (never 0); a signal outside processing with
// 128 + the signal's number; a terminal that cannot be used with 1.

namespace talvorn {

// A completed run, a quit, --help, --version, a clean --check.
inline constexpr int kExitOk = 0;
// --check found problems on a board it could read.
inline constexpr int kExitProblemsFound = 1;
// A run that ended in order (processed, quit, --dry-run) after it reported a problem
// that did not stop it ("Non-fatal errors occurred!", a TALVORN.CFG line not
// understood): a script must not take it for a clean run.
inline constexpr int kExitNonFatalErrors = 1;
// TALVORN.CFG missing or failing its checks, a bad command line, a board --check could
// not read.
inline constexpr int kExitConfiguration = 2;
// A fatal error report (the error window and "See TALVORN.ERR for error message!").
inline constexpr int kExitFatalReport = 3;

}  // namespace talvorn
