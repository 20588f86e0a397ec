#pragma once
#include "model/numbering.h"
#include "driver/run_state.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

// TNET.CFG or every file of the TNet! list, in one status window.
void UpdateTNetFiles(RunState& state);

// Rewrites one file in TNET.CFG format: each CONF block of five lines is renumbered or
// dropped; every other line is carried exactly as read. The status window must be open.
void RewriteTNetFile(RunState& state, const Renumbering& numbers, const RewriteNames& names);

}  // namespace talvorn
