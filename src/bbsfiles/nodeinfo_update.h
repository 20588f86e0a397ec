#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateNodeInfo: the new active set in NODEINFO.DAT, in place.
const ProcessingStep& NodeInfoUpdateStep();

}  // namespace talvorn
