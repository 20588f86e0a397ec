#pragma once
#include "driver/run_state.h"

namespace talvorn {

// Builds state.conferences from CONFDESC.DAT in the WildCat! directory.
void ReadConferenceList(RunState& state);

}  // namespace talvorn
