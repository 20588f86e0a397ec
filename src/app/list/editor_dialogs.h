#pragma once
// The editor's small windows: the help on its keys, an error that waits for a key, and
// the two questions.
#include <string>
#include <vector>

#include "screen/screen.h"

namespace talvorn {

// What every key of the list does, until F1 or Esc.
void ShowEditorHelp(Screen& screen);
// A red window with `lines`, until any key.
void ShowEditorError(Screen& screen, const std::string& title, const std::vector<std::string>& lines);
// Esc with changes made: whether to quit and lose them.
bool ConfirmQuit(Screen& screen);
// Asked after a click on "F10-Process" only; the key itself processes at once.
bool ConfirmProcess(Screen& screen);

}  // namespace talvorn
