#pragma once
// The list's reports: every problem kept in TALVORN.ERR, and the one that ends the run
// shown in an error window as well.
#include <optional>
#include <string>
#include <string_view>

#include "app/list/list_state.h"

namespace talvorn {

// Appends the message to TALVORN.ERR (with the run's header block before the first one)
// and returns: a problem that does not stop the run.
void ReportProblem(ListState& state, std::string_view message);

// Appends the message to TALVORN.ERR, shows it in an error window, waits for a key and
// points the operator to the error file; the caller ends the run.
void ShowFatalReport(ListState& state, std::string_view message);

// Where TALVORN.ERR lies on this machine, when this run wrote to it.
std::optional<std::string> ErrorFileWritten(const ListState& state);

}  // namespace talvorn
