#pragma once
#include "driver/run_state.h"

namespace talvorn {

void DrawMainScreen(RunState& state);
// " Memory: " + figure + "k " at row 24, column 66 in the current attribute.
void WriteMemoryFigure(RunState& state);
void ShowProcessComplete(RunState& state);
// Restores the screen, writes the closing lines and ends the run (ProgramExit{0}).
[[noreturn]] void FinishRun(RunState& state);

}  // namespace talvorn
