#pragma once
#include "driver/run_state.h"

namespace talvorn {

// AREAS.BBS or the area list, then WM.CFG and GOMAIL.DAT.
void UpdateMailerFiles(RunState& state);

}  // namespace talvorn
