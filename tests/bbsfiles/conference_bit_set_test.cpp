/*
 * Checks how a conference number maps to a single bit in a 126-byte set, both for sets that stand
 * alone and for views laid over part of a larger buffer. Bits are set through SetConferenceBit and
 * then read back as raw bytes or through IsConferenceBitSet. The last tests cover the edges:
 * numbers too large for the set, and offsets that leave no room for it.
 */
#include "bbsfiles/conference_bit_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace talvorn {
namespace {

struct BitCase {
  uint32_t number;
  size_t byte;
  uint8_t mask;
};

TEST(ConferenceBitSet, EachNumberIsOneBitOfOneByte) {
  // The byte is number / 8 and the mask 1 << (number % 8): 500 = 62 * 8 + 4 gives byte 62, mask
  // 0x10.
  const BitCase cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {9, 1, 0x02}, {500, 62, 0x10}, {1007, 125, 0x80}};
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.number);
    ConferenceBitSet set{};
    SetConferenceBit(set, c.number);
    for (size_t i = 0; i < set.size(); ++i) EXPECT_EQ(set[i], i == c.byte ? c.mask : 0) << "byte " << i;
    EXPECT_TRUE(IsConferenceBitSet(set, c.number));
    if (c.number > 0) {
      EXPECT_FALSE(IsConferenceBitSet(set, c.number - 1));
    }
    EXPECT_FALSE(IsConferenceBitSet(set, c.number + 1));
  }
}

TEST(ConferenceBitSet, SettingKeepsEveryOtherBitAndIsIdempotent) {
  ConferenceBitSet set{};
  set.fill(0x5A);
  SetConferenceBit(set, 8 * 3 + 0);  // 0x5A has bit 0 clear
  ConferenceBitSet expected{};
  expected.fill(0x5A);
  expected[3] = 0x5B;
  EXPECT_EQ(set, expected);
  SetConferenceBit(set, 8 * 3 + 0);
  SetConferenceBit(set, 8 * 4 + 1);  // already set
  EXPECT_EQ(set, expected);
}

// Numbers from 1008 up have no bit: nothing beside the 126 bytes is read or written.
TEST(ConferenceBitSet, NumbersBeyondTheSetAreIgnored) {
  std::vector<uint8_t> buffer(kConferenceBitSetSize + 8, 0xFF);
  std::fill_n(buffer.begin() + 4, kConferenceBitSetSize, uint8_t{0});
  const MutableBitSetView set = MutableBitSetAt(buffer, 4);
  const std::vector<uint8_t> before = buffer;
  // If 65536 + 3 were cut to 16 bits it would set bit 3, which the zeroed set would show.
  for (const uint32_t number : {1008u, 1015u, 1016u, 65535u, 65536u + 3u, 0xFFFFFFFFu}) {
    SetConferenceBit(set, number);
    EXPECT_EQ(buffer, before) << number;
  }
  // With ones everywhere, false can only come from the range check, not from a zero bit that
  // happened to be read.
  std::fill(buffer.begin(), buffer.end(), uint8_t{0xFF});
  for (const uint32_t number : {1008u, 1016u, 65536u + 3u}) EXPECT_FALSE(IsConferenceBitSet(BitSetAt(buffer, 4), number));
  EXPECT_TRUE(IsConferenceBitSet(BitSetAt(buffer, 4), 1007));
}

TEST(ConferenceBitSet, SetsInsideRecordsAreFoundByOffsetAndChecked) {
  std::vector<uint8_t> record(300, 0);
  SetConferenceBit(MutableBitSetAt(record, 100), 9);
  EXPECT_EQ(record[101], 0x02);
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), 299);
  // 300 - 126 = 174 is the last offset at which a whole set fits.
  EXPECT_NO_THROW(BitSetAt(record, 300 - kConferenceBitSetSize));
  EXPECT_THROW(BitSetAt(record, 300 - kConferenceBitSetSize + 1), std::out_of_range);
  EXPECT_THROW(MutableBitSetAt(record, 1000), std::out_of_range);
}

}  // namespace
}  // namespace talvorn
