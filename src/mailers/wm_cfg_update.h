#pragma once
#include "mailers/rewrite_files.h"
#include "model/numbering.h"
#include "model/processing_step.h"

namespace talvorn {

// WildMail's WM.CFG: NETMAIL lines renumbered, those of conferences that are gone
// commented out; every line trimmed. Runs inside UpdateMailerFiles' status window.
MaybeStop UpdateWmCfg(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names);

}  // namespace talvorn
