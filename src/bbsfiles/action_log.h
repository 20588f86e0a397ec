#pragma once
#include <string>
#include <vector>

#include "model/processing_step.h"

namespace talvorn {

// WriteActionLog: appends the run's report to TALVORN.LOG beside the program, when LOG
// is set. A log that cannot be written is a problem reported, not an end of the run.
const ProcessingStep& ActionLogStep();

// The report's lines, derived from the list alone: what the operator decided.
std::vector<std::string> ActionLogLines(const Plan& plan);

// The one writer of TALVORN.LOG: `lines` appended (the file made when missing), each
// with its control bytes made visible. False when the log could not be written; that is
// never an end of anything, so nothing is thrown.
bool AppendToLog(DosFiles& files, const std::string& log_name, const std::vector<std::string>& lines);

}  // namespace talvorn
