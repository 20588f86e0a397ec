#pragma once
// The text-mode kit: framed windows over the video buffer, text output in the current
// window, key waiting. Every write is clipped to the current text area and the screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/video_buffer.h"

namespace talvorn {

// Screen coordinates, counted from 1, frame included.
struct Rect {
  int left = 1;
  int top = 1;
  int right = VideoBuffer::kColumns;
  int bottom = VideoBuffer::kRows;
};

struct WindowLayout {
  Rect area;
  uint8_t window_attr = 0x1F;  // the interior, and the text attribute while it is current
  uint8_t frame_attr = 0x1F;
  uint8_t title_attr = 0x2F;
  std::string title;           // cut to the inner width, centred on the top frame line
  bool framed = true;
  bool clear = true;           // fill the interior with blanks in window_attr
};

// A framed window whose body and frame share one attribute, as every window of the
// program is.
inline WindowLayout FramedWindow(Rect area, uint8_t attr, uint8_t title_attr, std::string title) {
  WindowLayout layout;
  layout.area = area;
  layout.window_attr = attr;
  layout.frame_attr = attr;
  layout.title_attr = title_attr;
  layout.title = std::move(title);
  return layout;
}

// A part of the screen that a click turns into a key (a key of the key bar).
struct MouseKey {
  Rect area;
  KeyWord key = 0;
};

class Screen {
 public:
  explicit Screen(Console& console);

  VideoBuffer& buffer() { return buffer_; }
  const VideoBuffer& buffer() const { return buffer_; }
  Console& console() { return console_; }

  // Kit switches: the exploding-open effect for windows opened next, and shadows.
  void SetExploding(bool on) { exploding_ = on; }
  bool exploding() const { return exploding_; }
  // QUICK: every window opens at once, whatever SetExploding says.
  void SetQuick(bool on) { quick_ = on; }
  bool quick() const { return quick_; }
  void SetShadows(bool on) { shadows_ = on; }

  // The attribute used by ClearArea, Write and WriteLine.
  void SetTextAttr(uint8_t attr) { text_attr_ = attr; }
  uint8_t text_attr() const { return text_attr_; }

  // Opens a framed window over the screen: what lies under it (and under its shadow) is
  // saved; the window becomes the current text area (its interior) with the cursor at
  // its top left and its window_attr as the text attribute.
  void OpenWindow(const WindowLayout& layout);
  // Removes the top window, restoring what was under it, and makes the window below (or
  // the whole screen) current again with its text attribute and cursor.
  void CloseWindow();
  int window_depth() const { return static_cast<int>(windows_.size()); }

  // The current text area in screen coordinates: the top window's interior, or the
  // whole screen.
  Rect TextArea() const;

  // Fills the current text area with blanks in the text attribute; cursor to its top left.
  void ClearArea();
  // Text centred on `row` of the current area: it starts at inner column
  // width/2 - length/2 + 1; a text wider than the area starts at column 1 and is cut.
  void WriteCentered(int row, std::string_view text, uint8_t attr);
  // Text at a position of the current area (counted from 1), clipped.
  void WriteAt(int column, int row, std::string_view text, uint8_t attr);
  // Text at the cursor in the text attribute; the cursor moves on. WriteLine then moves
  // to the start of the next row, scrolling the area up when it was on the last row.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void GotoXY(int column, int row);  // within the current area
  int cursor_column() const;
  int cursor_row() const;

  // Text at a screen position (screen coordinates, clipped to the screen only), for a
  // window's frame.
  void WriteOnScreen(int column, int row, std::string_view text, uint8_t attr);
  // Fills a screen rectangle (screen coordinates, clipped), for painting backgrounds.
  void Fill(const Rect& area, uint8_t ch, uint8_t attr);

  void SetCursorVisible(bool visible);

  // Shows the buffer now (force) or when the backend's rate allows.
  void Refresh(bool force = false);
  bool FrameDue() { return console_.FrameDue(); }
  // Waits for any key. None when input has ended. A click (or double click) on one of
  // the mouse keys' areas comes as that key.
  std::optional<KeyWord> ReadKey();
  // The same for at most `milliseconds`; kKeyTimeout when none came.
  std::optional<KeyWord> ReadKeyWithin(int64_t milliseconds);
  // Any key or click pressed once the screen is shown; the wheel is not a key press.
  void WaitKey();
  // Shows the screen and drops the keys typed before: the next key read is one pressed
  // at what the screen now shows.
  void DiscardTypedAhead() { console_.DiscardTypedAhead(buffer_); }
  // Where the mouse key word that ReadKey gave last happened.
  MouseAt mouse_at() const { return console_.mouse_at(); }
  void SetMouseKeys(std::vector<MouseKey> keys) { mouse_keys_ = std::move(keys); }
  int64_t NowMs() { return console_.NowMs(); }

 private:
  struct SavedWindow {
    WindowLayout layout;
    Rect saved_area;            // window plus shadow, clipped to the screen
    bool shadow = false;        // whether a shadow was cast (it widens what is covered)
    std::vector<Cell> under;    // the cells of saved_area before the window opened
    uint8_t previous_attr;
    int previous_cursor_column;
    int previous_cursor_row;
  };
  void DrawWindow(const WindowLayout& layout, const Rect& area, bool with_title);
  void Explode(const WindowLayout& layout);
  void RestoreUnder(const SavedWindow& saved);
  void PutCell(int column, int row, uint8_t ch, uint8_t attr);
  void Scroll();
  std::optional<KeyWord> AsMouseKey(std::optional<KeyWord> key) const;

  Console& console_;
  VideoBuffer buffer_;
  std::vector<SavedWindow> windows_;
  std::vector<MouseKey> mouse_keys_;
  bool exploding_ = false;
  bool quick_ = false;
  bool shadows_ = false;
  uint8_t text_attr_ = 0x07;
  int cursor_column_ = 1;  // within the current area
  int cursor_row_ = 1;
};

}  // namespace talvorn
