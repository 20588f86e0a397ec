#pragma once
#include <cstdint>
#include <optional>

#include "model/processing_step.h"

namespace talvorn {

// UpdateAllUsers: every user's conference sets, values and current conference follow
// the new numbering; ALLUSERS.DAT is rebuilt (old file kept as ALLUSERS.BKZ) when the
// record length changes, else rewritten in place.
const ProcessingStep& AllUsersUpdateStep();

// For a preview: how many live user records the update would change when it rewrites
// ALLUSERS.DAT in place (none when the file cannot be read). Only reads.
std::optional<uint64_t> CountUsersChangedInPlace(const Plan& plan, DosFiles& files);

}  // namespace talvorn
