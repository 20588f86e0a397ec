#pragma once
#include "driver/run_state.h"

namespace talvorn {

// The interactive list: true to process, false to quit. Sets state.ChangesMade.
bool EditConferences(RunState& state);

}  // namespace talvorn
