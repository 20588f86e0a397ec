/*
 * Writes and reads whole stretches of the screen, and throws for a position off it. Both writers
 * check their positions before they change a cell and then count as one write, so a call that
 * throws leaves cells and generation as they were. The row readers go through the const At, which
 * does not count.
 */
#include "screen/video_buffer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace talvorn {

void VideoBuffer::ThrowOffScreen(int column, int row) {
  throw std::out_of_range("video buffer position " + std::to_string(column) + "," + std::to_string(row) +
                          " is off the screen");
}

void VideoBuffer::FillArea(int left, int top, int right, int bottom, Cell cell) {
  const size_t first = CellIndex(left, top);
  const size_t last = CellIndex(right, bottom);
  if (right < left || bottom < top) throw std::invalid_argument("empty area to fill");
  // The first row cell by cell, the others as copies of it.
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto width = static_cast<std::ptrdiff_t>(right - left + 1);
  std::fill(row, row + width, cell);
  // For columns 10 to 12 of rows 5 to 7, first is 329 and last 491: copies start at 409 and 489,
  // and 569 ends the loop.
  for (size_t start = first + kColumns; start <= last; start += kColumns) {
    std::copy(row, row + width, cells_.begin() + static_cast<std::ptrdiff_t>(start));
  }
  ++generation_;
}

void VideoBuffer::WriteRow(int column, int row, std::string_view text, uint8_t attr) {
  // An empty text returns before its position is checked and counts as no write.
  if (text.empty()) return;
  const size_t from = CellIndex(column, row);
  // Column 78 has room for 3 characters; a fourth would land on the next row, as the rows lie end
  // to end in cells_.
  if (text.size() > static_cast<size_t>(kColumns - column + 1)) {
    throw std::out_of_range("text at column " + std::to_string(column) + " runs off the screen");
  }
  Cell* cell = &cells_[from];
  for (const char ch : text) *cell++ = Cell{static_cast<uint8_t>(ch), attr};
  ++generation_;
}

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
