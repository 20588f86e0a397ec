#pragma once
#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace talvorn {

// A yes/no question at a position of the current window: the prompt, then " [", the
// default's letter and "] ". Accepts Y, N (either case) and Enter, Enter giving the
// default; other keys are ignored. Ended input gives the default.
bool AskYesNo(Screen& screen, int column, int row, std::string_view prompt, uint8_t attr,
              bool default_answer);

}  // namespace talvorn
