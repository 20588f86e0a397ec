#pragma once
// The process's exit codes, so that a batch file or script that runs Talvorn before
// restarting the board can tell a failed run from a good one. A signal outside
// processing exits with 128 + the signal's number; a terminal that cannot be used with 1.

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
// An unexpected failure (the box with "Code = "): the error's own number stays in the box
// and the message, because as an exit code it would collide with the codes above.
inline constexpr int kExitUnexpectedFailure = 4;
// The board is in use: another copy of Talvorn holds its lock, or another program holds
// one of its files open or locked. Nothing was changed.
inline constexpr int kExitBoardInUse = 5;

}  // namespace talvorn
