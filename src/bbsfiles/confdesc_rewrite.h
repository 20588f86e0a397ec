#pragma once
#include "model/processing_step.h"

namespace talvorn {

// RewriteConfDesc: writes CONFDESC.DAT in the new order (the old file kept as
// CONFDESC.BKZ).
const ProcessingStep& ConfDescRewriteStep();

}  // namespace talvorn
