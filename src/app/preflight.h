#pragma once
// Processing as a whole, before and after: the check walks the run's plan (every name
// the steps will open, create, rename or erase, in the order they use them and spelt as
// they spell them) before the first change, so a run that would stop half-way stops
// before it starts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/plan_check.h"
#include "app/run_state.h"
#include "model/plan.h"

namespace talvorn {

// The first problem of the plan (see FindPlanProblems) as a fatal report, what lies
// behind it in TALVORN.ERR first. Returns when everything is in order.
void CheckPlan(RunState& state, const Plan& plan, const DirectoryProbe& writable);

// Checks, before the first file is changed, everything the processing steps will need.
void PreflightCheck(RunState& state, const Plan& plan);

// After processing failed part-way: makes a non-fatal report for every file that is
// left under a temporary name (a moved conference's message file, or a rewritten file
// whose real name is gone), so the failure box is not the only word on it. Never throws.
void ReportFilesLeftUnderTemporaryNames(RunState& state, const Plan& plan);

}  // namespace talvorn
