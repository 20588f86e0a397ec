#pragma once
// Little-endian integers and length-prefixed text inside record buffers. Records are
// never cast to structs: every field is read and written through these helpers, with
// the offset checked against the buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvorn {

// Throws std::out_of_range: a field outside its record.
[[noreturn]] void ThrowFieldOutsideRecord();

// Inline: the user file's update reads and writes a value per conference for every user.
inline void CheckFieldRange(size_t size, size_t offset, size_t width) {
  if (offset > size || width > size - offset) ThrowFieldOutsideRecord();
}

inline uint16_t GetU16(std::span<const uint8_t> record, size_t offset) {
  CheckFieldRange(record.size(), offset, 2);
  return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

inline uint32_t GetU32(std::span<const uint8_t> record, size_t offset) {
  CheckFieldRange(record.size(), offset, 4);
  return uint32_t{record[offset]} | (uint32_t{record[offset + 1]} << 8) | (uint32_t{record[offset + 2]} << 16) |
         (uint32_t{record[offset + 3]} << 24);
}

inline void PutU16(std::span<uint8_t> record, size_t offset, uint16_t value) {
  CheckFieldRange(record.size(), offset, 2);
  record[offset] = static_cast<uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(std::span<uint8_t> record, size_t offset, uint32_t value) {
  CheckFieldRange(record.size(), offset, 4);
  for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A text field of one length byte followed by up to `max_length` characters. A stored
// length above the maximum is cut to the maximum, as the BBS does.
std::string GetLengthPrefixed(std::span<const uint8_t> record, size_t offset, size_t max_length);
// The same text as a view into the record (for a progress line per record).
std::string_view LengthPrefixedView(std::span<const uint8_t> record, size_t offset, size_t max_length);
// Writes the length byte and the characters (cut to `max_length`); the bytes after the
// text inside the field keep what they held, as the BBS leaves them.
void PutLengthPrefixed(std::span<uint8_t> record, size_t offset, size_t max_length, std::string_view text);

}  // namespace talvorn
