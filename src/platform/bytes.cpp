/*
 * Reads and writes text fields of one length byte plus characters inside a record buffer. The
 * copying reader goes through the view, and both the view and the writer check the whole field's
 * range before touching a byte.
 */
#include "platform/bytes.h"

#include <algorithm>
#include <stdexcept>

namespace talvorn {
namespace {

// The field is the length byte and `max_length` characters after it.
void CheckTextField(size_t size, size_t offset, size_t max_length) {
  // Two checks instead of one sum: once offset is known to lie inside the record, offset + 1
  // cannot wrap.
  CheckFieldRange(size, offset, 1);
  CheckFieldRange(size, offset + 1, max_length);
}

// One length byte counts at most 255 characters.
constexpr size_t kMaxTextLength = 255;

}  // namespace

void ThrowFieldOutsideRecord() { throw std::out_of_range("record field outside its record"); }

std::string GetLengthPrefixed(std::span<const uint8_t> record, size_t offset, size_t max_length) {
  return std::string(LengthPrefixedView(record, offset, max_length));
}

std::string_view LengthPrefixedView(std::span<const uint8_t> record, size_t offset, size_t max_length) {
  CheckTextField(record.size(), offset, max_length);
  const size_t length = std::min<size_t>(record[offset], max_length);
  return {reinterpret_cast<const char*>(record.data() + offset + 1), length};
}

void PutLengthPrefixed(std::span<uint8_t> record, size_t offset, size_t max_length, std::string_view text) {
  CheckTextField(record.size(), offset, max_length);
  // With max_length 25 and 30 characters given, 25 are stored; a count above 255 would not fit its
  // byte.
  const size_t length = std::min({text.size(), max_length, kMaxTextLength});
  record[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace talvorn
