#pragma once
// The 80x25 text screen: cells of a code-page-437 character and a PC attribute byte
// (high nibble background, low nibble foreground). Coordinates count from 1.
#include <array>
#include <cstdint>
#include <string>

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

  // Out-of-range coordinates are a programming error (checked).
  Cell& At(int column, int row);
  const Cell& At(int column, int row) const;
  bool Contains(int column, int row) const {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

  // Row `row` as its 80 CP437 bytes, and as 80 attribute bytes.
  std::string RowText(int row) const;
  std::string RowAttrs(int row) const;

  // Counts writes, so a backend can tell whether anything changed since it last looked.
  uint64_t generation() const { return generation_; }
  void Touch() { ++generation_; }

 private:
  std::array<Cell, kColumns * kRows> cells_{};
  uint64_t generation_ = 0;
};

}  // namespace talvorn
