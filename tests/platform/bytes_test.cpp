/*
 * Checks integers and length-prefixed text read and written at byte offsets in a record. Integers
 * are stored low byte first, a field reaching past the record's end throws, and overlong text is
 * cut to its field. Whole records are compared so that a stray write shows.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace talvorn {
namespace {

TEST(BytesTest, IntegersAreLittleEndian) {
  std::vector<uint8_t> record = {0x11, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x99};
  EXPECT_EQ(GetU16(record, 1), 0x1234);
  EXPECT_EQ(GetU32(record, 3), 0xDEADBEEFu);
  // Offsets need no alignment, and a field may end exactly on the last byte.
  EXPECT_EQ(GetU16(record, 6), 0x99DE);

  PutU16(record, 0, 0xA1B2);
  PutU32(record, 2, 0x01020304);
  EXPECT_EQ(record, (std::vector<uint8_t>{0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01, 0xDE, 0x99}));
}

TEST(BytesTest, FieldsOutsideTheRecordThrow) {
  std::vector<uint8_t> record(6, 0);
  EXPECT_THROW(GetU16(record, 5), std::out_of_range);
  EXPECT_THROW(GetU32(record, 3), std::out_of_range);
  EXPECT_THROW(PutU16(record, 6, 1), std::out_of_range);
  // Offset plus width would wrap round to 3 here, so a bounds check on the plain sum would let it
  // through.
  EXPECT_THROW(PutU32(record, static_cast<size_t>(-1), 1), std::out_of_range);
  EXPECT_THROW(GetLengthPrefixed(record, 1, 5), std::out_of_range);
  EXPECT_THROW(GetLengthPrefixed(record, 0, static_cast<size_t>(-1)), std::out_of_range);
  // The whole field must fit, not just the text: 2 + 1 length byte + 4 is 7, past the 6 bytes.
  EXPECT_THROW(PutLengthPrefixed(record, 2, 4, "ab"), std::out_of_range);
  EXPECT_EQ(record, std::vector<uint8_t>(6, 0));
}

TEST(BytesTest, LengthPrefixedText) {
  //                            len  t    e    x    t    junk junk | next field
  std::vector<uint8_t> record = {4, 't', 'e', 'x', 't', 'J', 'K', 0x77};
  EXPECT_EQ(GetLengthPrefixed(record, 0, 6), "text");

  // A stored length above the field's maximum is cut to the maximum.
  record[0] = 200;
  EXPECT_EQ(GetLengthPrefixed(record, 0, 6), "textJK");
  record[0] = 0;
  EXPECT_EQ(GetLengthPrefixed(record, 0, 6), "");

  // Writing keeps the bytes after the text and never spills into the next field.
  PutLengthPrefixed(record, 0, 6, "ab");
  EXPECT_EQ(record, (std::vector<uint8_t>{2, 'a', 'b', 'x', 't', 'J', 'K', 0x77}));
  PutLengthPrefixed(record, 0, 6, "much too long");
  EXPECT_EQ(record, (std::vector<uint8_t>{6, 'm', 'u', 'c', 'h', ' ', 't', 0x77}));
}

TEST(BytesTest, OneLengthByteCountsAtMost255Characters) {
  std::vector<uint8_t> record(400, 0xEE);
  // The text fills bytes 1 to 255, so byte 256 keeps its filler though the field allows 300
  // characters.
  PutLengthPrefixed(record, 0, 300, std::string(300, 'a'));
  EXPECT_EQ(record[0], 255);
  EXPECT_EQ(record[255], 'a');
  EXPECT_EQ(record[256], 0xEE);
  EXPECT_EQ(GetLengthPrefixed(record, 0, 300), std::string(255, 'a'));
}

}  // namespace
}  // namespace talvorn
