#include "screen/video_buffer.h"

#include <stdexcept>
#include <string>

namespace talvorn {

namespace {

size_t CellIndex(int column, int row) {
  if (column < 1 || column > VideoBuffer::kColumns || row < 1 || row > VideoBuffer::kRows) {
    throw std::out_of_range("video buffer position " + std::to_string(column) + "," +
                            std::to_string(row) + " is off the screen");
  }
  return static_cast<size_t>(row - 1) * VideoBuffer::kColumns + static_cast<size_t>(column - 1);
}

}  // namespace

Cell& VideoBuffer::At(int column, int row) {
  // Handing out a writable cell counts as a write: a backend then redraws.
  const size_t index = CellIndex(column, row);
  ++generation_;
  return cells_[index];
}

const Cell& VideoBuffer::At(int column, int row) const { return cells_[CellIndex(column, row)]; }

std::string VideoBuffer::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[column - 1] = static_cast<char>(At(column, row).ch);
  }
  return text;
}

std::string VideoBuffer::RowAttrs(int row) const {
  std::string attrs(kColumns, '\0');
  for (int column = 1; column <= kColumns; ++column) {
    attrs[column - 1] = static_cast<char>(At(column, row).attr);
  }
  return attrs;
}

}  // namespace talvorn
