#pragma once
// GOMAIL.DAT: one 5248-byte record, no header. Only the conference number is
// interpreted; every other byte is carried through unchanged.
#include <cstddef>

namespace talvorn::gomail {

inline constexpr size_t kRecordSize = 5248;
inline constexpr size_t kConferenceOffset = 5049;  // 16-bit: a CONFDESC.DAT record index
static_assert(kConferenceOffset + 2 <= kRecordSize);

}  // namespace talvorn::gomail
