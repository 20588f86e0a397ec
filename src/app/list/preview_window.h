#pragma once
// The editor's F2 window: what F10 would do with the list as it stands.
#include <functional>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace talvorn {

// The preview's lines in a window that scrolls, until Esc or F2; it changes nothing.
// With nothing changed, says that F10 rewrites nothing (`preview` is not asked).
void ShowPreviewWindow(Screen& screen, bool changes_made, const std::function<std::vector<std::string>()>& preview);

}  // namespace talvorn
