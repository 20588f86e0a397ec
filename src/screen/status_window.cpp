/*
 * Builds status, error and notice windows on top of Screen. A status window stays open between
 * calls: it is opened once, rewritten by the progress and text functions, then closed. Error and
 * notice windows do everything in one call, sizing themselves to their wrapped text, waiting for a
 * key and restoring the screen.
 */
#include "screen/status_window.h"

#include <algorithm>
#include <string>

#include "screen/text_wrap.h"

namespace talvorn {
namespace {

constexpr uint8_t kStatusAttr = 0x1F;
constexpr uint8_t kStatusTitleAttr = 0x2F;
constexpr uint8_t kErrorAttr = 0x4E;
constexpr uint8_t kErrorTitleAttr = 0x4F;
// Windows that grow with their text stay above the key bar.
constexpr int kLowestRow = 24;

// Clears the interior in the window's own colour, whatever the caller left as the text
// attribute.
void ClearStatusInterior(Screen& screen) {
  screen.SetTextAttr(kStatusAttr);
  screen.ClearArea();
}

}  // namespace

void OpenStatusWindow(Screen& screen, std::string_view title, int top, int bottom) {
  // The exploding effect stays on until CloseStatusWindow, so other windows opened in between use
  // it too.
  screen.SetExploding(true);
  const WindowLayout layout = FramedWindow(Rect{22, top, 58, bottom}, kStatusAttr, kStatusTitleAttr, std::string(title));
  screen.OpenWindow(layout);
}

void CloseStatusWindow(Screen& screen) {
  screen.CloseWindow();
  screen.SetExploding(false);
}

// Clears and writes the current text area, so the status window must be on top. A row beyond its
// interior is silently dropped.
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
  // A message wider than the window goes on over more rows, a column clear of each
  // side; one that fits keeps the window exactly as it always was (rows 9 to 15).
  const size_t inner = static_cast<size_t>(std::max(3, right - left - 1));
  std::vector<std::string> lines =
      message.size() <= inner ? std::vector<std::string>{std::string(message)} : WrapText(message, inner - 2);
  // The frame, margins and key prompt take 6 rows besides the text, which leaves 18 lines; further
  // ones are cut.
  const int most = kLowestRow - 6;
  if (static_cast<int>(lines.size()) > most) lines.resize(static_cast<size_t>(most));
  const int extra = static_cast<int>(lines.size()) - 1;
  // The window moves up only when it would pass row 24. One line gives rows 9 to 15, 12 lines give
  // rows 7 to 24, and the full 18 give rows 1 to 24.
  const int top = std::min(9, kLowestRow - 6 - extra);
  screen.SetExploding(true);
  const WindowLayout layout =
      FramedWindow(Rect{left, top, right, top + 6 + extra}, kErrorAttr, kErrorTitleAttr, " Error! ");
  screen.OpenWindow(layout);
  int row = 2;
  for (const std::string& line : lines) screen.WriteCentered(row++, line, message_attr);
  // After the loop the row is one past the text, so adding 1 leaves a blank row before the prompt.
  screen.WriteCentered(row + 1, "Press any key to continue..", kErrorTitleAttr);
  screen.WaitKey();
  screen.CloseWindow();
}

void ShowNoticeWindow(Screen& screen, std::string_view title, const std::vector<std::string>& lines) {
  constexpr int kLeft = 8;
  constexpr int kRight = 71;
  std::vector<std::string> wrapped;
  constexpr size_t kInner = kRight - kLeft - 1;
  for (const std::string& line : lines) {
    // An empty line passes through here and stays as a blank row in the notice.
    if (line.size() <= kInner) {
      wrapped.push_back(line);
      continue;
    }
    for (std::string& part : WrapText(line, kInner - 2)) wrapped.push_back(std::move(part));
  }
  const int most = kLowestRow - 6;
  if (static_cast<int>(wrapped.size()) > most) wrapped.resize(static_cast<size_t>(most));
  screen.SetExploding(true);
  // The top starts at row 8 and rises once the bottom reaches its limit: 1 line gives rows 8 to
  // 13, 15 lines give rows 5 to 24. The interior has 3 rows more than the text, so the prompt
  // falls on its last row.
  const int bottom = std::min(8 + static_cast<int>(wrapped.size()) + 4, kLowestRow);
  const int top = bottom - static_cast<int>(wrapped.size()) - 4;
  const WindowLayout layout =
      FramedWindow(Rect{kLeft, top, kRight, bottom}, kStatusAttr, kStatusTitleAttr, std::string(title));
  screen.OpenWindow(layout);
  int row = 2;
  for (const std::string& line : wrapped) screen.WriteCentered(row++, line, kStatusAttr);
  screen.WriteCentered(row + 1, "Press any key to continue..", kStatusAttr);
  screen.WaitKey();
  screen.CloseWindow();
  screen.SetExploding(false);
}

}  // namespace talvorn
