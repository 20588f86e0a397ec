/*
 * Checks the code page 437 mappings: bytes to Unicode glyphs, typed characters back to bytes, and
 * bytes to printable ASCII. The upper half is compared with the system's iconv table and the
 * control range with a short glyph table; further loops over all 256 bytes check properties such
 * as distinct glyphs and round trips.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace talvorn {
namespace {

// glibc's own CP437 converter is an independent source for the upper half (it treats the
// lower half as ASCII control codes, which the screen must not).
std::u32string IconvUpperHalf() {
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  // An empty result makes the calling test skip itself instead of failing.
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in;
  for (int ch = 0x80; ch <= 0xFF; ++ch) in += static_cast<char>(ch);
  // UTF-32LE takes 4 bytes a character and writes no byte order mark, so the 128 input bytes need
  // 512.
  std::string out(in.size() * 4, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  size_t in_left = in.size();
  size_t out_left = out.size();
  const size_t done = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return {};
  std::u32string result;
  for (size_t i = 0; i + 4 <= out.size() - out_left; i += 4) {
    const auto byte = [&](size_t k) {
      // Where char is signed, a byte such as 0xC7 would widen with its upper bits set; the step
      // through uint8_t prevents that.
      return static_cast<char32_t>(static_cast<uint8_t>(out[i + k]));
    };
    result += byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }
  return result;
}

TEST(Cp437, UpperHalfMatchesTheSystemsCodePageTable) {
  const std::u32string expected = IconvUpperHalf();
  if (expected.size() != 128) GTEST_SKIP() << "iconv has no CP437 converter";
  for (int ch = 0x80; ch <= 0xFF; ++ch) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(ch)), expected[ch - 0x80])
        << std::hex << "byte 0x" << ch;
  }
}

TEST(Cp437, ControlRangeShowsThePcGlyphs) {
  struct Row {
    uint8_t ch;
    char32_t glyph;
  };
  const Row rows[] = {
      {0x00, U' '},     {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'},
      {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {'A', U'A'},      {'~', U'~'},      {0x7F, U'\u2302'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Cp437ToUnicode(row.ch), row.glyph) << std::hex << "byte 0x" << int{row.ch};
  }
}

TEST(Cp437, NoByteReachesTheTerminalAsAControlCodeAndGlyphsAreDistinct) {
  std::set<char32_t> seen;
  for (int ch = 0; ch <= 0xFF; ++ch) {
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << std::hex << "byte 0x" << ch;
    // Byte 0x00 shows as a space, just as 0x20 does, so it is left out of the check for distinct
    // glyphs.
    if (ch != 0x00) {
      EXPECT_TRUE(seen.insert(glyph).second) << std::hex << "byte 0x" << ch;
    }
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirByte) {
  for (int ch = 0; ch <= 0xFF; ++ch) {
    // The control range stays control keys when typed; everything else round-trips.
    const char32_t typed =
        ch < 0x80 ? static_cast<char32_t>(ch) : Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_EQ(UnicodeToCp437(typed), std::optional<uint8_t>(static_cast<uint8_t>(ch)))
        << std::hex << "byte 0x" << ch;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro sign is not in CP437
  EXPECT_EQ(UnicodeToCp437(U'\u263A'), std::nullopt);  // typed glyphs of the control range
}

TEST(Cp437, AsciiStandInsArePrintableAndKeepTheShapeOfFramesAndShades) {
  for (int ch = 0; ch <= 0xFF; ++ch) {
    const char ascii = Cp437ToAscii(static_cast<uint8_t>(ch));
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << std::hex << "byte 0x" << ch;
    if (glyph < 0x7F) {
      EXPECT_EQ(static_cast<char32_t>(ascii), glyph);
    }
    char expected = 0;
    if (glyph == U'\u2500') expected = '-';
    else if (glyph == U'\u2550') expected = '=';
    else if (glyph == U'\u2502' || glyph == U'\u2551') expected = '|';
    else if (glyph >= 0x2500 && glyph <= 0x257F) expected = '+';
    else if (glyph >= 0x2580 && glyph <= 0x259F) expected = '#';
    if (expected != 0) {
      EXPECT_EQ(ascii, expected) << std::hex << "byte 0x" << ch;
    }
  }
  // Accented letters lose their accent, so 0x82 gives 'e', and the sharp s at 0xE1 becomes 'B'.
  EXPECT_EQ(Cp437ToAsciiText("\x80\x82\x8E\x99\xA4\xE1"), "CeAOnB");
}

TEST(Cp437, TextConvertsToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xD5\xCD\xB8 Caf\x82 \x01"), "\u2552\u2550\u2555 Caf\u00E9 \u263A");
  EXPECT_EQ(Cp437ToAsciiText("\xD5\xCD\xB8\xB1\xB3"), "+=+#|");
}

}  // namespace
}  // namespace talvorn
