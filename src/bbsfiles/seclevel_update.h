#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateSecLevels: every security level's conference set in SECLEVEL.DAT, in place.
const ProcessingStep& SecLevelUpdateStep();

}  // namespace talvorn
