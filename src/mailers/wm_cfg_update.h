#pragma once
#include "model/numbering.h"
#include "driver/run_state.h"

namespace talvorn {

// WildMail's WM.CFG: NETMAIL lines renumbered, those of conferences that are gone
// commented out; every line trimmed. Runs inside UpdateMailerFiles' status window.
void UpdateWmCfg(RunState& state, const Renumbering& numbers);

}  // namespace talvorn
