#pragma once
// The 80x25 text screen: cells of a code-page-437 character and a PC attribute byte
// (high nibble background, low nibble foreground). Coordinates count from 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvorn {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoBuffer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Out-of-range coordinates are a programming error (checked). Inline, as windows and
  // text are drawn through here a cell at a time.
  Cell& At(int column, int row) {
    // Handing out a writable cell counts as a write: a backend then redraws.
    const size_t index = CellIndex(column, row);
    ++generation_;
    return cells_[index];
  }
  const Cell& At(int column, int row) const { return cells_[CellIndex(column, row)]; }
  static bool Contains(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

  // Columns `left` to `right` of rows `top` to `bottom` (checked, none empty) set to
  // `cell`, as one write.
  void FillArea(int left, int top, int right, int bottom, Cell cell);
  // `text` from `column` of `row` on in `attr`, as one write; the text must fit the row.
  void WriteRow(int column, int row, std::string_view text, uint8_t attr);

  // Row `row` as its 80 CP437 bytes, and as 80 attribute bytes.
  std::string RowText(int row) const;
  std::string RowAttrs(int row) const;

  // Counts writes, so a backend can tell whether anything changed since it last looked.
  uint64_t generation() const { return generation_; }
  void Touch() { ++generation_; }

 private:
  static size_t CellIndex(int column, int row) {
    if (!Contains(column, row)) ThrowOffScreen(column, row);
    return static_cast<size_t>(row - 1) * kColumns + static_cast<size_t>(column - 1);
  }
  [[noreturn]] static void ThrowOffScreen(int column, int row);

  std::array<Cell, kColumns * kRows> cells_{};
  uint64_t generation_ = 0;
};

}  // namespace talvorn
