#pragma once
#include "driver/run_state.h"

namespace talvorn {

// SHORTNAME lines of TOMCAT.CFG, when it exists.
void UpdateTomCatFile(RunState& state);

}  // namespace talvorn
