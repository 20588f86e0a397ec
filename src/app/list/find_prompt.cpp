/*
 * Looks up a conference by part of its name, in a window that handles its own keys until a name
 * matches or the prompt is closed. The text is edited in place in text_, so it outlasts the
 * window, even one closed with Esc, and serves the next find. Only the item is returned; moving
 * the highlight is the caller's part.
 */
#include "app/list/find_prompt.h"

#include <utility>

namespace talvorn {
namespace {

// A conference name holds at most 25 characters; a longer text is never found.
constexpr size_t kFindTextMax = 25;

constexpr uint8_t kFindAttr = 0x30;
constexpr uint8_t kFindTitleAttr = 0x3F;
constexpr Rect kFindArea = {16, 10, 65, 14};
constexpr const char* kFindLabel = " Name holds: ";
// The last text, shown selected: typing replaces it, Enter looks for it again.
constexpr uint8_t kFindSelectedAttr = 0x1F;
constexpr const char* kFindHint = " Enter finds, Ctrl-U clears, Esc closes.";
constexpr const char* kFindNone = " No conference name holds this text.";

}  // namespace

// A line for the text and a line that says what happened.
std::optional<int> FindPrompt::Find(Screen& screen, const EditorModel& model, bool again) {
  // With no text yet there is nothing to repeat, and F3 opens the prompt like a first find.
  if (again && !text_.empty()) {
    if (const std::optional<int> item = model.FindName(text_, model.highlight())) return item;
  }
  const WindowLayout layout = FramedWindow(kFindArea, kFindAttr, kFindTitleAttr, " Find a conference ");
  screen.OpenWindow(layout);
  const int width = kFindArea.right - kFindArea.left - 1;
  std::string message = again && !text_.empty() ? kFindNone : kFindHint;
  bool selected = !text_.empty();
  std::optional<int> found;
  screen.SetCursorVisible(true);
  for (;;) {
    const std::string label = kFindLabel;
    // Blanks out what a longer text left behind. With 48 columns and a label of 13, a full 25
    // characters leave 10; the subtraction is unsigned, so a text over 35 would wrap round to a
    // huge length.
    std::string rest(static_cast<size_t>(width) - label.size() - text_.size(), ' ');
    screen.WriteAt(1, 1, label, kFindAttr);
    screen.WriteAt(static_cast<int>(label.size()) + 1, 1, text_, selected ? kFindSelectedAttr : kFindAttr);
    screen.WriteAt(static_cast<int>(label.size() + text_.size()) + 1, 1, rest, kFindAttr);
    std::string note = message;
    note.resize(static_cast<size_t>(width), ' ');
    screen.WriteAt(1, 3, note, kFindAttr);
    screen.GotoXY(static_cast<int>(label.size() + text_.size()) + 1, 1);
    const std::optional<KeyWord> key = screen.ReadKey();
    if (!key || *key == kKeyEsc) break;
    // Any key takes the selection off, but this key still has to know of it: Backspace then clears
    // the whole text and a character replaces it.
    const bool was_selected = std::exchange(selected, false);
    if (*key == kKeyEnter || *key == kKeyF3) {
      found = model.FindName(text_, model.highlight());
      if (found) break;
      message = kFindNone;
    } else if (*key == kKeyCtrlU || (*key == kKeyBackspace && was_selected)) {
      text_.clear();
      message = kFindHint;
    } else if (*key == kKeyBackspace) {
      if (!text_.empty()) text_.pop_back();
      message = kFindHint;
    } else if (*key >= 0x20 && *key <= 0xFF && *key != 0x7F) {
      if (was_selected) text_.clear();
      if (text_.size() < kFindTextMax) text_ += static_cast<char>(*key);
      message = kFindHint;
    }
  }
  screen.SetCursorVisible(false);
  screen.CloseWindow();
  return found;
}

}  // namespace talvorn
