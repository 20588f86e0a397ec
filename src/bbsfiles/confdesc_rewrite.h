#pragma once
#include "model/processing_step.h"

namespace talvorn {

// The name a cleared conference's record takes; the BBS writes its first message anew.
inline constexpr const char* kClearedConferenceName = "Cleared by Talvorn v3.0!";

// RewriteConfDesc: writes CONFDESC.DAT in the new order (the old file kept as
// CONFDESC.BKZ).
const ProcessingStep& ConfDescRewriteStep();

}  // namespace talvorn
