#pragma once
#include "app/exit_codes.h"
#include "app/list/list_state.h"

namespace talvorn {

void DrawMainScreen(ListState& state);
// " Memory: " + figure + "k " at row 24, column 66 in 0x1F; the figure (free memory
// in KiB) is capped at four digits so the text ends by column 80.
void WriteMemoryFigure(ListState& state);
void ShowProcessComplete(ListState& state);
// Restores the screen and writes the closing lines; gives the run's exit code: `exit_code`
// (kExitNonFatalErrors for kExitOk when a problem was reported).
[[nodiscard]] int FinishRun(ListState& state, int exit_code = kExitOk);

}  // namespace talvorn
