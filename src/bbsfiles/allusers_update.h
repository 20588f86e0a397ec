#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateAllUsers: every user's conference sets, values and current conference follow
// the new numbering; ALLUSERS.DAT is rebuilt (old file kept as ALLUSERS.BKZ) when the
// record length changes, else rewritten in place.
const ProcessingStep& AllUsersUpdateStep();

}  // namespace talvorn
