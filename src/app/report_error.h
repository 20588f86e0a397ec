#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/run_state.h"

namespace talvorn {

// Appends the message to TALVORN.ERR (with the run's header block before the first one)
// and returns: a problem that does not stop the run.
void ReportProblem(RunState& state, std::string_view message);

// Appends the message to TALVORN.ERR, shows it in an error window, waits for a key and
// points the operator to the error file; the caller ends the run.
void ShowFatalReport(RunState& state, std::string_view message);

// Appends the message to TALVORN.ERR, shows it in an error window, waits for a key,
// points the operator to the error file and ends the program (throws ProgramExit{kExitFatalReport}).
[[noreturn]] void ReportFatalError(RunState& state, std::string_view message);

// Where TALVORN.ERR lies on this machine, when this run wrote to it: said once the
// screen is given back, since the file is in the current directory, not beside the
// program.
std::optional<std::string> ErrorFileWritten(const RunState& state);

// "Error opening: " + name, fatal: the report every step gives for a file it needs.
[[noreturn]] void ReportOpenError(RunState& state, std::string_view dos_name);

}  // namespace talvorn
