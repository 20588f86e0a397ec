#pragma once
// What a completed run did, file by file, said once the screen is given back (after the
// closing lines, so that it stays in the terminal's scrollback): the files updated, the
// ones left alone because TALVORN.CFG does not ask for them, and those not present.
#include <string>
#include <vector>

#include "driver/run_preview.h"
#include "model/plan.h"

namespace talvorn {

// `preview` is the plan's preview, made before the run changed anything.
std::vector<std::string> RunSummaryLines(const Plan& plan, const RunPreview& preview);

}  // namespace talvorn
