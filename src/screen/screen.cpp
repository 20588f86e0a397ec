/*
 * Draws stacked text windows into a buffer of cells and hands that buffer to the console when a
 * frame or a key is wanted. Opening a window saves the cells it will cover, the text colour and
 * the cursor; closing takes the newest one off the stack and puts them back, so windows close in
 * reverse order. Window text calls count from 1 inside the top window's interior and are clipped
 * to it, while WriteOnScreen and Fill take screen cells. Apart from the steps of an exploding
 * open, drawing changes the buffer alone and shows at the next Refresh or key wait.
 */
#include "screen/screen.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace talvorn {

namespace {

constexpr uint8_t kTopLeft = 0xD5;
constexpr uint8_t kTopRight = 0xB8;
constexpr uint8_t kBottomLeft = 0xD4;
constexpr uint8_t kBottomRight = 0xBE;
constexpr uint8_t kHorizontal = 0xCD;
constexpr uint8_t kVertical = 0xB3;
constexpr uint8_t kShadowAttr = 0x07;
constexpr int kExplodeStepMs = 15;

Rect Interior(const WindowLayout& layout) {
  if (!layout.framed) return layout.area;
  return Rect{layout.area.left + 1, layout.area.top + 1, layout.area.right - 1, layout.area.bottom - 1};
}

// Both edges belong to the rectangle, hence the + 1. A framed window on columns 5 to 6 has the
// interior 6 to 5, which counts as width 0.
int Width(const Rect& r) { return std::max(0, r.right - r.left + 1); }
int Height(const Rect& r) { return std::max(0, r.bottom - r.top + 1); }

bool Inside(const Rect& r, int column, int row) {
  return column >= r.left && column <= r.right && row >= r.top && row <= r.bottom;
}

// The shadow: the row below the window shifted two columns right, and the two columns
// to its right shifted one row down.
bool InShadow(const Rect& w, int column, int row) {
  // For a window on columns 10 to 20 and rows 5 to 8, this is row 9, columns 12 to 22; the part
  // beside it is columns 21 and 22, rows 6 to 9.
  const bool below = row == w.bottom + 1 && column >= w.left + 2 && column <= w.right + 2;
  const bool beside = (column == w.right + 1 || column == w.right + 2) && row >= w.top + 1 &&
                      row <= w.bottom + 1;
  return below || beside;
}

// A rectangle wholly off the screen comes out with an edge past its opposite, so loops over it run
// zero times.
Rect ClipToScreen(Rect r) {
  r.left = std::max(r.left, 1);
  r.top = std::max(r.top, 1);
  r.right = std::min(r.right, VideoBuffer::kColumns);
  r.bottom = std::min(r.bottom, VideoBuffer::kRows);
  return r;
}

}  // namespace

Screen::Screen(Console& console) : console_(console) {}

void Screen::PutCell(int column, int row, uint8_t ch, uint8_t attr) {
  // Dropping cells off the screen here lets windows and frames hang over its edge.
  if (!buffer_.Contains(column, row)) return;
  Cell& cell = buffer_.At(column, row);
  cell.ch = ch;
  cell.attr = attr;
}

// Draws at `area` rather than at the layout's own area, so that Explode can use the same style for
// smaller frames.
void Screen::DrawWindow(const WindowLayout& layout, const Rect& area, bool with_title) {
  const Rect inner = layout.framed
                         ? Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1}
                         : area;
  if (layout.clear) {
    for (int row = inner.top; row <= inner.bottom; ++row) {
      for (int column = inner.left; column <= inner.right; ++column) {
        PutCell(column, row, ' ', layout.window_attr);
      }
    }
  }
  if (!layout.framed) return;
  for (int column = area.left + 1; column < area.right; ++column) {
    PutCell(column, area.top, kHorizontal, layout.frame_attr);
    PutCell(column, area.bottom, kHorizontal, layout.frame_attr);
  }
  for (int row = area.top + 1; row < area.bottom; ++row) {
    PutCell(area.left, row, kVertical, layout.frame_attr);
    PutCell(area.right, row, kVertical, layout.frame_attr);
  }
  PutCell(area.left, area.top, kTopLeft, layout.frame_attr);
  PutCell(area.right, area.top, kTopRight, layout.frame_attr);
  PutCell(area.left, area.bottom, kBottomLeft, layout.frame_attr);
  PutCell(area.right, area.bottom, kBottomRight, layout.frame_attr);

  const int inner_width = Width(inner);
  if (!with_title || layout.title.empty() || inner_width == 0) return;
  const int length = std::min(static_cast<int>(layout.title.size()), inner_width);
  // With an inner width of 20 and a title of 5, start is 10 - 2 + 1 = 9: eight cells of frame line
  // stay on the left and seven on the right.
  const int start = inner_width / 2 - length / 2 + 1;
  for (int i = 0; i < length; ++i) {
    PutCell(inner.left + start - 1 + i, area.top, static_cast<uint8_t>(layout.title[i]),
            layout.title_attr);
  }
}

void Screen::Explode(const WindowLayout& layout) {
  // Grows from the centre: each step is a frame a little wider and taller, shown and held.
  const Rect& full = layout.area;
  // A window of 40 by 10 gives 20 steps, of which 1 to 19 are drawn here; OpenWindow draws the
  // full size. A single-cell window gives 0 steps, and the loop with its divisions is never
  // entered.
  const int steps = std::max(Width(full), Height(full)) / 2;
  const int centre_column = (full.left + full.right) / 2;
  const int centre_row = (full.top + full.bottom) / 2;
  WindowLayout frame_only = layout;
  // Each step must wipe the smaller frame before it, even when the window itself keeps what is
  // under it.
  frame_only.clear = true;
  for (int step = 1; step < steps; ++step) {
    // Multiplying before dividing keeps the growth even: for columns 21 to 60 the centre is 40,
    // and step 10 of 20 spans 40 - 9 = 31 to 40 + 10 = 50.
    const Rect r{centre_column - (centre_column - full.left) * step / steps,
                 centre_row - (centre_row - full.top) * step / steps,
                 centre_column + (full.right - centre_column) * step / steps,
                 centre_row + (full.bottom - centre_row) * step / steps};
    DrawWindow(frame_only, r, false);
    console_.Present(buffer_, true);
    console_.Pause(kExplodeStepMs);
  }
}

void Screen::OpenWindow(const WindowLayout& layout) {
  SavedWindow saved;
  saved.layout = layout;
  // Kept with the window, because closing must restore the shadow it was opened with, whatever the
  // setting is by then.
  saved.shadow = shadows_;
  Rect covered = layout.area;
  if (saved.shadow) {
    covered.right += 2;
    covered.bottom += 1;
  }
  saved.saved_area = ClipToScreen(covered);
  // Saved row by row over the clipped box, before anything is drawn. RestoreUnder counts through
  // the same box in the same order, so the two loops must change together.
  for (int row = saved.saved_area.top; row <= saved.saved_area.bottom; ++row) {
    for (int column = saved.saved_area.left; column <= saved.saved_area.right; ++column) {
      saved.under.push_back(std::as_const(buffer_).At(column, row));
    }
  }
  saved.previous_attr = text_attr_;
  saved.previous_cursor_column = cursor_column_;
  saved.previous_cursor_row = cursor_row_;

  if (exploding_ && !quick_) {
    Explode(layout);
    // The steps may have painted cells a non-clearing window keeps: start again from
    // what was there, so an exploding open ends exactly like a plain one.
    RestoreUnder(saved);
  }
  DrawWindow(layout, layout.area, true);
  if (saved.shadow) {
    for (int row = saved.saved_area.top; row <= saved.saved_area.bottom; ++row) {
      for (int column = saved.saved_area.left; column <= saved.saved_area.right; ++column) {
        // Only the colour changes, so the characters under the shadow stay readable.
        if (InShadow(layout.area, column, row)) buffer_.At(column, row).attr = kShadowAttr;
      }
    }
  }
  windows_.push_back(std::move(saved));
  text_attr_ = layout.window_attr;
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void Screen::RestoreUnder(const SavedWindow& saved) {
  // Only the cells the window and its shadow cover: the rest of the bounding box may
  // have been written since.
  const Rect& r = saved.saved_area;
  size_t index = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    // The index advances for skipped cells too; otherwise later cells would get their neighbours'
    // contents.
    for (int column = r.left; column <= r.right; ++column, ++index) {
      if (Inside(saved.layout.area, column, row) ||
          (saved.shadow && InShadow(saved.layout.area, column, row))) {
        buffer_.At(column, row) = saved.under[index];
      }
    }
  }
}

// Puts back the cells as they were at opening, so anything written over them meanwhile, even with
// WriteOnScreen, is lost.
void Screen::CloseWindow() {
  if (windows_.empty()) throw std::logic_error("CloseWindow without an open window");
  const SavedWindow saved = std::move(windows_.back());
  windows_.pop_back();
  RestoreUnder(saved);
  text_attr_ = saved.previous_attr;
  cursor_column_ = saved.previous_cursor_column;
  cursor_row_ = saved.previous_cursor_row;
}

// Not clipped: a window may reach past the screen, so users of this area do their own clipping.
Rect Screen::TextArea() const {
  if (windows_.empty()) return Rect{};
  return Interior(windows_.back().layout);
}

void Screen::ClearArea() {
  const Rect area = ClipToScreen(TextArea());
  if (area.left <= area.right && area.top <= area.bottom) {
    buffer_.FillArea(area.left, area.top, area.right, area.bottom, Cell{' ', text_attr_});
  }
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void Screen::WriteAt(int column, int row, std::string_view text, uint8_t attr) {
  const Rect area = TextArea();
  if (row < 1 || row > Height(area)) return;
  const int screen_row = area.top + row - 1;
  if (screen_row < 1 || screen_row > VideoBuffer::kRows) return;
  // The text's columns (counted in the area) that lie inside both the area and the screen.
  using Wide = long long;
  // Wide arithmetic keeps a far-off column plus a long text from overflowing. In an area on screen
  // columns 11 to 30, six characters at column 18 give first 18 and last 20: three are written, at
  // screen columns 28 to 30. At column -1, first is at least 1 and the text loses its first two
  // characters or more. Empty text makes last smaller than first.
  const Wide first = std::max({Wide{1}, Wide{2} - area.left, Wide{column}});
  const Wide last = std::min({Wide{Width(area)}, Wide{VideoBuffer::kColumns} + 1 - area.left,
                              Wide{column} + static_cast<Wide>(text.size()) - 1});
  if (first > last) return;
  buffer_.WriteRow(static_cast<int>(area.left + first - 1), screen_row,
                   text.substr(static_cast<size_t>(first - column), static_cast<size_t>(last - first + 1)), attr);
}

void Screen::WriteCentered(int row, std::string_view text, uint8_t attr) {
  const int width = Width(TextArea());
  const size_t length = text.size();
  // Text too long for the window starts at column 1, and WriteAt cuts its right end.
  const int start =
      length >= static_cast<size_t>(width) ? 1 : width / 2 - static_cast<int>(length) / 2 + 1;
  WriteAt(start, row, text, attr);
}

void Screen::Write(std::string_view text) {
  WriteAt(cursor_column_, cursor_row_, text, text_attr_);
  // Advances by the whole length even when text was clipped; there is no wrapping, so further
  // writes past the right edge show nothing until the cursor is moved back.
  cursor_column_ += static_cast<int>(text.size());
}

void Screen::WriteLine(std::string_view text) {
  Write(text);
  cursor_column_ = 1;
  // On the last row the text moves up instead and the cursor stays on that row.
  if (cursor_row_ >= Height(TextArea())) {
    Scroll();
  } else {
    ++cursor_row_;
  }
}

void Screen::Scroll() {
  const Rect area = TextArea();
  if (Width(area) == 0 || Height(area) == 0) return;
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int row = area.top; row < area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      if (buffer_.Contains(column, row) && buffer_.Contains(column, row + 1)) {
        buffer_.At(column, row) = std::as_const(buffer_).At(column, row + 1);
      }
    }
  }
  for (int column = area.left; column <= area.right; ++column) {
    PutCell(column, area.bottom, ' ', text_attr_);
  }
}

void Screen::GotoXY(int column, int row) {
  const Rect area = TextArea();
  // The inner max keeps the upper bound from falling below 1 in an empty area, which std::clamp
  // does not allow.
  cursor_column_ = std::clamp(column, 1, std::max(1, Width(area)));
  cursor_row_ = std::clamp(row, 1, std::max(1, Height(area)));
}

int Screen::cursor_column() const { return cursor_column_; }
int Screen::cursor_row() const { return cursor_row_; }

void Screen::WriteOnScreen(int column, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    PutCell(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attr);
  }
}

void Screen::Fill(const Rect& area, uint8_t ch, uint8_t attr) {
  const Rect r = ClipToScreen(area);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int column = r.left; column <= r.right; ++column) {
      PutCell(column, row, ch, attr);
    }
  }
}

void Screen::SetCursorVisible(bool visible) { console_.SetCursorVisible(visible); }

void Screen::Refresh(bool force) { console_.Present(buffer_, force); }

std::optional<KeyWord> Screen::ReadKey() { return AsMouseKey(console_.ReadKey(buffer_)); }

std::optional<KeyWord> Screen::ReadKeyWithin(int64_t milliseconds) {
  return AsMouseKey(console_.ReadKeyWithin(buffer_, milliseconds));
}

// Turns a click inside a zone into that zone's key; the first matching zone wins where they
// overlap. A double click is turned too, so two quick presses give the key twice. The mouse
// position belongs to the last mouse key read, so this must run before another read.
std::optional<KeyWord> Screen::AsMouseKey(std::optional<KeyWord> key) const {
  if (key == kKeyMouseClick || key == kKeyMouseDoubleClick) {
    const MouseAt at = console_.mouse_at();
    for (const MouseKey& zone : mouse_keys_) {
      if (at.column >= zone.area.left && at.column <= zone.area.right &&
          at.row >= zone.area.top && at.row <= zone.area.bottom) {
        return zone.key;
      }
    }
  }
  return key;
}

void Screen::WaitKey() {
  // A key that closes a window acts only on a window that has been seen.
  DiscardTypedAhead();
  for (;;) {
    const std::optional<KeyWord> key = ReadKey();
    // Scrolling the wheel does not count as a key press. Ended input does, so a closed terminal
    // cannot keep this loop running.
    if (key != kKeyWheelUp && key != kKeyWheelDown) return;
  }
}

}  // namespace talvorn
