#pragma once
#include "model/numbering.h"
#include "driver/run_state.h"

namespace talvorn {

// GoMail's GOMAIL.DAT: the conference number of its record follows the new numbering;
// every other byte is carried. Runs inside UpdateMailerFiles' status window.
void UpdateGoMailDat(RunState& state, const Renumbering& numbers);

}  // namespace talvorn
