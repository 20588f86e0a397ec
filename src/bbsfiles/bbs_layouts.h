#pragma once
// Record layouts of the board's own binary files. Offsets are from the record's start;
// integers are little-endian; text is a length byte followed by the characters. Only the
// fields named here are interpreted; every other byte is carried through unchanged.
#include <cstddef>

#include "model/program_identity.h"

namespace talvorn {

// A set of conferences: bit n mod 8 of byte n div 8 stands for conference n.
inline constexpr size_t kConferenceBitSetSize = 126;
inline constexpr unsigned kConferenceBitSetLimit = kConferenceBitSetSize * 8;  // 0..1007

namespace makewild {
inline constexpr size_t kRecordSize = 5379;
inline constexpr size_t kUserPathOffset = 163;  // directory of ALLUSERS.DAT
inline constexpr size_t kUserPathMax = 67;
inline constexpr size_t kNodeInfoPathOffset = 231;  // directory of NODEINFO.DAT
inline constexpr size_t kNodeInfoPathMax = 67;
inline constexpr size_t kConferenceCountOffset = 803;  // 16-bit
inline constexpr size_t kActiveConferencesOffset = 893;  // ConferenceBitSet
static_assert(kUserPathOffset + 1 + kUserPathMax <= kNodeInfoPathOffset);
static_assert(kActiveConferencesOffset + kConferenceBitSetSize <= kRecordSize);
}  // namespace makewild

namespace nodeinfo {
inline constexpr size_t kRecordSize = 238;
inline constexpr size_t kActiveConferencesOffset = 65;  // ConferenceBitSet
static_assert(kActiveConferencesOffset + kConferenceBitSetSize <= kRecordSize);
}  // namespace nodeinfo

namespace seclevel {
inline constexpr size_t kRecordSize = 592;
inline constexpr size_t kLevelNameOffset = 0;  // length byte + up to 30 characters
inline constexpr size_t kLevelNameMax = 30;
inline constexpr size_t kLevelConferencesOffset = 31;  // ConferenceBitSet
static_assert(kLevelConferencesOffset + kConferenceBitSetSize <= kRecordSize);
}  // namespace seclevel

namespace allusers {
// Every record, the header (record 0) included, is kFixedPart + 4 x conference count long.
inline constexpr size_t kFixedPart = 870;
inline constexpr unsigned kMaxConferences = talvorn::kMaxConferences;
inline constexpr size_t kHeaderRecordLengthOffset = 12;  // 32-bit, in the header record
inline constexpr size_t kDeletedMarkOffset = 0;          // 32-bit; non-zero: deleted record
inline constexpr size_t kUserNameOffset = 4;             // length byte + characters
inline constexpr size_t kUserNameMax = 35;
inline constexpr size_t kConferenceSet1Offset = 552;     // ConferenceBitSet
inline constexpr size_t kConferenceSet2Offset = 678;     // ConferenceBitSet
inline constexpr size_t kCurrentConferenceOffset = 814;  // 16-bit conference number
inline constexpr size_t kConferenceValuesOffset = 870;   // 32-bit value per conference
static_assert(kConferenceSet1Offset + kConferenceBitSetSize <= kConferenceSet2Offset);
static_assert(kConferenceSet2Offset + kConferenceBitSetSize <= kCurrentConferenceOffset);
static_assert(kCurrentConferenceOffset + 2 <= kConferenceValuesOffset);
static_assert(kUserNameOffset + 1 + kUserNameMax <= kConferenceSet1Offset);
constexpr size_t RecordLength(unsigned conference_count) { return kFixedPart + 4 * size_t{conference_count}; }
}  // namespace allusers

}  // namespace talvorn
