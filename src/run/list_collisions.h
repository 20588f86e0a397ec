#pragma once
// An AREASFILE or TNETFILE list names files for the run to rewrite as area lines; it must
// not name a file that is not the list's to rewrite: one of the board's, of its mail
// programs' or of Talvorn's own, nor a file named in the other list.
#include <optional>
#include <string>
#include <vector>

#include "run/run_problem.h"
#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// Before any file is changed: a listed file, its temporary name or its backup name that
// is a file the run uses otherwise (letter case and links aside), that is TALVORN.CFG,
// TALVORN.LOG, TALVORN.ERR or a name beginning with TALVORN in the Wildcat! directory,
// or that the other list names too, is the problem found, naming the entry and that file.
// `own_files` are Talvorn's own files (TALVORN.CFG, TALVORN.LOG, TALVORN.ERR).
std::optional<RunProblem> FindListCollision(DosFiles& files, const Plan& plan, const std::vector<std::string>& own_files);

}  // namespace talvorn
