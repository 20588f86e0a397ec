#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateMakewild: the new conference count and active set in MAKEWILD.DAT, in place.
const ProcessingStep& MakewildUpdateStep();

}  // namespace talvorn
