#pragma once
// The check before a run: it walks the run's plan (every name the steps will open,
// create, rename or erase, in the order they use them and spelt as they spell them)
// before the first change, so that a run that would stop half-way stops before it
// starts. The run and --check ask the same walk.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "run/run_problem.h"
#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// Whether the running user may create, rename and erase entries in a host directory.
using DirectoryProbe = std::function<bool(const std::filesystem::path&)>;

// The problems of `plan`, in the order the run would meet them, each as the step that
// would meet it reports it: "Error opening: " + the name for a file that will not open,
// a name that cannot be written, renamed or erased, or a directory that is missing or
// closed to us; "Insufficient disk space for: " + the name for a file that does not fit,
// in blocks or entries, beside the others bound for the same file system; an aside
// directory in the run's way. A list entry that is not the list's to rewrite comes
// first, alone. A file shorter than the record its step must read is the run-time read
// error it would be: the one problem, with its `failure`. `own_files` are Talvorn's own
// (TALVORN.CFG, TALVORN.LOG, TALVORN.ERR). At most `limit` problems are looked for.
RunProblems FindPlanProblems(DosFiles& files, const Plan& plan, const std::vector<std::string>& own_files,
                             const DirectoryProbe& writable,
                             size_t limit = std::numeric_limits<size_t>::max());

}  // namespace talvorn
