#include "screen/cp437.h"

#include <array>

namespace talvorn {
namespace {

// The glyphs of the control range as the PC's video adapter draws them. 0x00 shows blank.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr char32_t kHouse = 0x2302;  // 0x7F

constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// Stand-ins for the bytes outside printable ASCII, in the same order as the tables above.
constexpr std::string_view kLowAscii = " oo******oo*****><|!PS-|^v><L-^v";
constexpr char kHouseAscii = '^';
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0: shades, then frames
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0: frames, then blocks
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(kLowAscii.size() == 32);
static_assert(kHighAscii.size() == 128);

// Three bytes are the longest form written, which is enough because the tables hold nothing above
// 0xFFFF. The frame glyph 0x2551 becomes E2 95 91.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch < 0x7F) return ch;
  if (ch == 0x7F) return kHouse;
  // 0x80 gives index 0 and 0xFF gives 127, so no byte can run past the table.
  return kHighGlyphs[ch - 0x80];
}

char Cp437ToAscii(uint8_t ch) {
  if (ch < 0x20) return kLowAscii[ch];
  if (ch < 0x7F) return static_cast<char>(ch);
  if (ch == 0x7F) return kHouseAscii;
  return kHighAscii[ch - 0x80];
}

// Only the upper table is searched, so a glyph drawn for a control byte, such as 0x2665, gives
// none instead of turning into that control. 0x00E9 is found at index 2 and gives 0x82.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  for (size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // A lower bound only: bytes from 0x80 up take two or three bytes in UTF-8, and the string grows
  // for them.
  out.reserve(text.size());
  for (const char ch : text) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

// Gives exactly one character per byte, so columns lined up in the input stay lined up.
std::string Cp437ToAsciiText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) out += Cp437ToAscii(static_cast<uint8_t>(ch));
  return out;
}

}  // namespace talvorn
