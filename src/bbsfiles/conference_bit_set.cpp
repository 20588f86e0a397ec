/*
 * Tests and sets single conference bits and cuts a set out of a larger record; the views alias the
 * record's bytes, so a bit set through a mutable one changes the record itself.
 */
#include "bbsfiles/conference_bit_set.h"

#include <stdexcept>

namespace talvorn {
namespace {

void CheckFits(size_t record_size, size_t offset) {
  // The offset is compared first because the subtraction is unsigned: an offset past the end would
  // wrap to a huge remainder and pass.
  if (offset > record_size || record_size - offset < kConferenceBitSetSize) {
    throw std::out_of_range("conference set outside its record");
  }
}

}  // namespace

bool IsConferenceBitSet(BitSetView set, uint32_t number) {
  if (number >= kConferenceBitSetLimit) return false;
  return (set[number / 8] & (1u << (number % 8))) != 0;
}

void SetConferenceBit(MutableBitSetView set, uint32_t number) {
  if (number >= kConferenceBitSetLimit) return;
  set[number / 8] = static_cast<uint8_t>(set[number / 8] | (1u << (number % 8)));
}

BitSetView BitSetAt(std::span<const uint8_t> record, size_t offset) {
  CheckFits(record.size(), offset);
  return record.subspan(offset).first<kConferenceBitSetSize>();
}

MutableBitSetView MutableBitSetAt(std::span<uint8_t> record, size_t offset) {
  CheckFits(record.size(), offset);
  return record.subspan(offset).first<kConferenceBitSetSize>();
}

}  // namespace talvorn
