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

uint16_t GetU16(std::span<const uint8_t> record, size_t offset);
uint32_t GetU32(std::span<const uint8_t> record, size_t offset);
void PutU16(std::span<uint8_t> record, size_t offset, uint16_t value);
void PutU32(std::span<uint8_t> record, size_t offset, uint32_t value);

// A text field of one length byte followed by up to `max_length` characters. A stored
// length above the maximum is cut to the maximum, as the BBS does.
std::string GetLengthPrefixed(std::span<const uint8_t> record, size_t offset, size_t max_length);
// Writes the length byte and the characters (cut to `max_length`); the bytes after the
// text inside the field keep what they held, as the BBS leaves them.
void PutLengthPrefixed(std::span<uint8_t> record, size_t offset, size_t max_length, std::string_view text);

}  // namespace talvorn
