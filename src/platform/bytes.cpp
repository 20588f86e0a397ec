#include "platform/bytes.h"

#include <algorithm>
#include <stdexcept>

namespace talvorn {
namespace {

void CheckRange(size_t size, size_t offset, size_t width) {
  if (offset > size || width > size - offset) throw std::out_of_range("record field outside its record");
}

// The field is the length byte and `max_length` characters after it.
void CheckTextField(size_t size, size_t offset, size_t max_length) {
  CheckRange(size, offset, 1);
  CheckRange(size, offset + 1, max_length);
}

// One length byte counts at most 255 characters.
constexpr size_t kMaxTextLength = 255;

}  // namespace

uint16_t GetU16(std::span<const uint8_t> record, size_t offset) {
  CheckRange(record.size(), offset, 2);
  return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

uint32_t GetU32(std::span<const uint8_t> record, size_t offset) {
  CheckRange(record.size(), offset, 4);
  return uint32_t{record[offset]} | (uint32_t{record[offset + 1]} << 8) |
         (uint32_t{record[offset + 2]} << 16) | (uint32_t{record[offset + 3]} << 24);
}

void PutU16(std::span<uint8_t> record, size_t offset, uint16_t value) {
  CheckRange(record.size(), offset, 2);
  record[offset] = static_cast<uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::span<uint8_t> record, size_t offset, uint32_t value) {
  CheckRange(record.size(), offset, 4);
  for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string GetLengthPrefixed(std::span<const uint8_t> record, size_t offset, size_t max_length) {
  CheckTextField(record.size(), offset, max_length);
  const size_t length = std::min<size_t>(record[offset], max_length);
  return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), length);
}

void PutLengthPrefixed(std::span<uint8_t> record, size_t offset, size_t max_length, std::string_view text) {
  CheckTextField(record.size(), offset, max_length);
  const size_t length = std::min({text.size(), max_length, kMaxTextLength});
  record[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace talvorn
