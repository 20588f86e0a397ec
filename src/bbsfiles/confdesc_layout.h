#pragma once
// CONFDESC.DAT: 600-byte records, no header; record k describes conference k. Only these
// fields are interpreted; every other byte is carried through unchanged.
#include <cstddef>

namespace talvorn::confdesc {

inline constexpr size_t kRecordSize = 600;
inline constexpr size_t kNameOffset = 0;           // length byte + up to 25 characters
inline constexpr size_t kNameMax = 25;
inline constexpr size_t kMessagePathOffset = 519;  // length byte + up to 67 characters
inline constexpr size_t kMessagePathMax = 67;
inline constexpr size_t kNumberOffset = 590;       // 16-bit: the conference's number

static_assert(kNameOffset + 1 + kNameMax <= kMessagePathOffset);
static_assert(kMessagePathOffset + 1 + kMessagePathMax <= kNumberOffset);
static_assert(kNumberOffset + 2 <= kRecordSize);

}  // namespace talvorn::confdesc
