#pragma once
// Sets of conferences as the board's files store them: 126 bytes, conference n being bit
// n mod 8 of byte n div 8. The operations work on a set of their own or on a set inside
// a record buffer alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bbsfiles/bbs_layouts.h"

namespace talvorn {

using ConferenceBitSet = std::array<uint8_t, kConferenceBitSetSize>;
using BitSetView = std::span<const uint8_t, kConferenceBitSetSize>;
using MutableBitSetView = std::span<uint8_t, kConferenceBitSetSize>;

// Numbers from 1008 up have no bit: the test is false for them and setting one changes
// nothing, so no byte outside the set is ever read or written.
bool IsConferenceBitSet(BitSetView set, uint32_t number);
void SetConferenceBit(MutableBitSetView set, uint32_t number);

// The set stored at `offset` of a record (std::out_of_range when it does not fit).
BitSetView BitSetAt(std::span<const uint8_t> record, size_t offset);
MutableBitSetView MutableBitSetAt(std::span<uint8_t> record, size_t offset);

}  // namespace talvorn
