#include "screen/status_window.h"

#include <string>

namespace talvorn {
namespace {

constexpr uint8_t kStatusAttr = 0x1F;
constexpr uint8_t kStatusTitleAttr = 0x2F;
constexpr uint8_t kErrorAttr = 0x4E;
constexpr uint8_t kErrorTitleAttr = 0x4F;

// Clears the interior in the window's own colour, whatever the caller left as the text
// attribute.
void ClearStatusInterior(Screen& screen) {
  screen.SetTextAttr(kStatusAttr);
  screen.ClearArea();
}

}  // namespace

void OpenStatusWindow(Screen& screen, std::string_view title, int top, int bottom) {
  screen.SetExploding(true);
  const WindowLayout layout = FramedWindow(Rect{22, top, 58, bottom}, kStatusAttr, kStatusTitleAttr, std::string(title));
  screen.OpenWindow(layout);
}

void CloseStatusWindow(Screen& screen) {
  screen.CloseWindow();
  screen.SetExploding(false);
}

void ShowProgress(Screen& screen, std::string_view row2, std::string_view row4) {
  ClearStatusInterior(screen);
  screen.WriteCentered(2, row2, kStatusAttr);
  screen.WriteCentered(4, row4, kStatusAttr);
  screen.Refresh(false);
}

void ShowStatusText(Screen& screen, std::string_view text) {
  ClearStatusInterior(screen);
  screen.WriteCentered(3, text, kStatusAttr);
  screen.Refresh(false);
}

void ShowErrorWindow(Screen& screen, int left, int right, std::string_view message,
                     uint8_t message_attr) {
  screen.SetExploding(true);
  const WindowLayout layout = FramedWindow(Rect{left, 9, right, 15}, kErrorAttr, kErrorTitleAttr, " Error! ");
  screen.OpenWindow(layout);
  screen.WriteCentered(2, message, message_attr);
  screen.WriteCentered(4, "Press any key to continue..", kErrorTitleAttr);
  screen.WaitKey();
  screen.CloseWindow();
}


void ShowNoticeWindow(Screen& screen, std::string_view title, const std::vector<std::string>& lines) {
  screen.SetExploding(true);
  const int top = 8;
  const int bottom = top + static_cast<int>(lines.size()) + 4;
  const WindowLayout layout = FramedWindow(Rect{8, top, 71, bottom}, kStatusAttr, kStatusTitleAttr, std::string(title));
  screen.OpenWindow(layout);
  int row = 2;
  for (const std::string& line : lines) screen.WriteCentered(row++, line, kStatusAttr);
  screen.WriteCentered(row + 1, "Press any key to continue..", kStatusAttr);
  screen.WaitKey();
  screen.CloseWindow();
  screen.SetExploding(false);
}

}  // namespace talvorn
