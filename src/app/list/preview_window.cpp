/*
 * Shows text lines in a framed window that scrolls until the operator closes it. The lines are
 * built and wrapped once, before the window opens, so scrolling only moves a top index over a
 * fixed list. Each pass of the loop redraws everything, waits for a key, then moves and clamps
 * that index.
 */
#include "app/list/preview_window.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "app/list/editor_keys.h"
#include "screen/text_wrap.h"

namespace talvorn {
namespace {

constexpr uint8_t kPreviewAttr = 0x70;
constexpr uint8_t kPreviewTitleAttr = 0x7F;
constexpr Rect kPreviewArea = {2, 3, 79, 23};
constexpr const char* kPreviewKeys = " arrows, PgUp, PgDn, Home, End scroll; Esc closes ";
constexpr const char* kNothingChanges[] = {
    "Nothing changes: no conference is moved, deleted or cleared yet.",
    "F10 now ends Talvorn as Esc does, and no file is written.",
};

}  // namespace

// Lines longer than the window go on under themselves: nothing is cut off.
void ShowPreviewWindow(Screen& screen, bool changes_made, const std::function<std::vector<std::string>()>& preview) {
  // The frame takes a cell on each side: 23 - 3 - 1 leaves 19 rows, and 79 - 2 - 1 leaves 76
  // columns.
  const int rows = kPreviewArea.bottom - kPreviewArea.top - 1;
  const int width = kPreviewArea.right - kPreviewArea.left - 1;
  // One column is the margin each line is drawn with.
  // With nothing changed F10 rewrites nothing: it ends as Esc does.
  const std::vector<std::string> lines =
      changes_made ? WrapLines(preview(), static_cast<size_t>(width - 1))
                   : WrapLines({std::begin(kNothingChanges), std::end(kNothingChanges)}, static_cast<size_t>(width - 1));
  const WindowLayout layout = FramedWindow(kPreviewArea, kPreviewAttr, kPreviewTitleAttr, " What F10 will do ");
  screen.OpenWindow(layout);
  // Puts the last line on the bottom row: 30 lines in 19 rows give 11, and a list that fits gives
  // 0.
  const int last_top = std::max(0, static_cast<int>(lines.size()) - rows);
  int top = 0;
  for (;;) {
    for (int row = 0; row < rows; ++row) {
      const size_t index = static_cast<size_t>(top + row);
      // Padding, and blank rows past the end, overwrite what the previous pass drew.
      std::string text = index < lines.size() ? " " + lines[index] : std::string();
      text.resize(static_cast<size_t>(width), ' ');
      screen.WriteAt(1, row + 1, text, kPreviewAttr);
    }
    const std::string where = " " + std::to_string(std::min(top + rows, static_cast<int>(lines.size()))) + "/" +
                              std::to_string(lines.size()) + " ";
    // Redrawn before the position, which can get shorter (100/120 to 99/120) and would leave a
    // character behind.
    screen.WriteOnScreen(kPreviewArea.left + 1, kPreviewArea.bottom, std::string(width, '\xCD'), kPreviewAttr);
    screen.WriteOnScreen(kPreviewArea.left + 2, kPreviewArea.bottom, where, kPreviewAttr);
    screen.WriteOnScreen(kPreviewArea.right - 1 - static_cast<int>(std::string_view(kPreviewKeys).size()),
                         kPreviewArea.bottom, kPreviewKeys, kPreviewAttr);
    const std::optional<KeyWord> key = screen.ReadKey();
    // An empty result also closes the window, and is tested before the key is dereferenced.
    if (!key || *key == kKeyEsc || *key == kKeyF2) break;
    switch (*key) {
      case kKeyUp: case kKeyCtrlE: case kKeyCtrlW: case kKeyWheelUp: top -= 1; break;
      case kKeyDown: case kKeyCtrlX: case kKeyCtrlZ: case kKeyWheelDown: top += 1; break;
      case kKeyPgUp: case kKeyCtrlR: top -= rows; break;
      case kKeyPgDn: case kKeyCtrlC: top += rows; break;
      case kKeyHome: top = 0; break;
      case kKeyEnd: top = last_top; break;
      default: break;
    }
    // Moves may overshoot: PgDn from 5 gives 24, brought back to a last_top of 11.
    top = std::clamp(top, 0, last_top);
  }
  screen.CloseWindow();
}

}  // namespace talvorn
