#pragma once
#include <string_view>

#include "driver/run_state.h"

namespace talvorn {

// Gives `source` the name `target`, dropping whatever carried that name: a present
// target (one that opens for reading and writing) is erased, then a present source is
// renamed. A failing erase or rename ends the run as an unexpected failure.
void ReplaceFile(RunState& state, std::string_view source, std::string_view target);

}  // namespace talvorn
