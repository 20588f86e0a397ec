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

#include "driver/run_state.h"
#include "model/plan.h"

namespace talvorn {

// Whether the running user may create, rename and erase entries in a host directory.
using DirectoryProbe = std::function<bool(const std::filesystem::path&)>;

// Walks the plan in order and reports the first problem as the step that would meet it
// reports it: a fatal "Error opening: " + the name for a file that will not open, a name
// that cannot be written, renamed or erased, or a directory that is missing or closed to
// us; the run-time read error (UnexpectedFailure) for a file shorter than the record its
// step must read; a fatal "Insufficient disk space for: " + the name for a file that
// does not fit, in blocks or entries, beside the others bound for the same file system.
// A list entry that is not the list's to rewrite is refused first. Returns when
// everything is in order.
void CheckPlan(RunState& state, const Plan& plan, const DirectoryProbe& writable);

// Checks, before the first file is changed, everything the processing steps will need.
void PreflightCheck(RunState& state, const Plan& plan);

// After processing failed part-way: makes a non-fatal report for every file that is
// left under a temporary name (a moved conference's message file, or a rewritten file
// whose real name is gone), so the failure box is not the only word on it. Never throws.
void ReportFilesLeftUnderTemporaryNames(RunState& state, const Plan& plan);

}  // namespace talvorn
