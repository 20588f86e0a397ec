#include "app/list/main_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/exit_codes.h"
#include "app/list/program_keys.h"
#include "screen/status_window.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

constexpr uint8_t kBackgroundAttr = 0x1F;
constexpr uint8_t kBarAttr = 0x30;
constexpr uint8_t kKeyNameAttr = 0x34;
constexpr uint8_t kMemoryAttr = 0x1F;
constexpr uint8_t kShade = 0xB1;

// The key help of the bottom row: key names alternate with what they do.
constexpr const char* kKeyHelp[] = {
    "Alt-C",  "-Clear  ", "Alt-D", "-Delete  ",  "Alt-I",  "-Insert  ",
    "SPACE-", "Tag  ",    "F10",   "-Process  ", "   ESC", "-QUIT",
};

// The key each pair of the key help stands for: a click on the pair acts as the key,
// except that a click on F10 asks before it processes.
constexpr KeyWord kKeyHelpKeys[] = {0x2E00, 0x2000, 0x1700, kKeySpace, kKeyProcessClicked, kKeyEsc};

// Four digits keep " Memory: " + figure + "k " inside row 24 (columns 66 to 80).
constexpr uint64_t kLargestMemoryFigure = 9999;

}  // namespace

void DrawMainScreen(ListState& state) {
  Screen& screen = state.screen;
  constexpr int kColumns = VideoBuffer::kColumns;
  constexpr int kRows = VideoBuffer::kRows;
  screen.SetShadows(true);
  screen.Fill(Rect{1, 1, kColumns, kRows}, kShade, kBackgroundAttr);

  screen.Fill(Rect{1, 1, kColumns, 1}, ' ', kBarAttr);
  screen.WriteAt(1, 1, std::string(" ") + kProgramName + " - Wildcat! Conference Maintenance",
                 kBarAttr);

  screen.Fill(Rect{1, kRows, kColumns, kRows}, ' ', kBarAttr);
  int column = 3;
  bool key_name = true;
  std::vector<MouseKey> mouse_keys;
  for (const std::string_view text : kKeyHelp) {
    screen.WriteAt(column, kRows, text, key_name ? kKeyNameAttr : kBarAttr);
    const int start = column + static_cast<int>(text.find_first_not_of(' '));
    const int end = column + static_cast<int>(text.find_last_not_of(' '));
    if (key_name) {
      const KeyWord key = kKeyHelpKeys[mouse_keys.size()];
      mouse_keys.push_back(MouseKey{Rect{start, kRows, end, kRows}, key});
    } else {
      mouse_keys.back().area.right = end;
    }
    column += static_cast<int>(text.size());
    key_name = !key_name;
  }
  screen.SetMouseKeys(std::move(mouse_keys));

  WriteMemoryFigure(state);
  screen.Refresh(true);
}

void WriteMemoryFigure(ListState& state) {
  const uint64_t kib = std::min(state.free_memory_kib(), kLargestMemoryFigure);
  state.screen.WriteAt(66, 24, " Memory: " + std::to_string(kib) + "k ", kMemoryAttr);
}

void ShowProcessComplete(ListState& state) {
  Screen& screen = state.screen;
  OpenStatusWindow(screen, " Status ");
  screen.WriteCentered(2, "Process is complete!", 0x1F);
  screen.WriteCentered(4, "Press any key...", 0x1F);
  screen.WaitKey();
  CloseStatusWindow(screen);
}

int FinishRun(ListState& state, int exit_code) {
  Screen& screen = state.screen;
  screen.SetCursorVisible(true);
  // The closing lines belong on the whole screen, whatever window a step left open.
  while (screen.window_depth() > 0) screen.CloseWindow();
  screen.SetTextAttr(state.saved_text_attr);
  screen.ClearArea();
  screen.WriteLine("Thanks for using Talvorn v3.09!");
  if (state.errors_occurred) {
    screen.WriteLine();
    // A configuration that stopped the run changed nothing: "non-fatal" would say it went on.
    screen.WriteLine(exit_code == kExitConfiguration
                         ? "Nothing was changed: TALVORN.CFG first.  See TALVORN.ERR for error message!"
                         : "Non-fatal errors occurred!  See TALVORN.ERR for error message!");
    screen.WriteLine();
  }
  screen.Refresh(true);
  return exit_code == kExitOk && state.errors_occurred ? kExitNonFatalErrors : exit_code;
}

}  // namespace talvorn
