#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Writes CONFDESC.DAT in the new order (old file kept as CONFDESC.BKZ).
void RewriteConfDesc(RunState& state);

}  // namespace talvorn
