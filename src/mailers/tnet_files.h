#pragma once
#include <cstddef>

#include "mailers/rewrite_files.h"
#include "model/numbering.h"
#include "model/processing_step.h"

namespace talvorn {

// The lines that follow a CONF line in its block, carried or dropped with it.
inline constexpr size_t kTNetBlockTail = 4;

// UpdateTNetFiles: TNET.CFG or every file of the TNet! list, in one status window.
const ProcessingStep& TNetFilesStep();

// Rewrites one file in TNET.CFG format: each CONF block of five lines is renumbered or
// dropped; every other line is carried exactly as read. Runs inside the step's status window.
MaybeStop RewriteTNetFile(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names);

}  // namespace talvorn
