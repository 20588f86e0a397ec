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

}  // namespace talvorn
