#pragma once
// Code page 437 as the terminal shows it. The one translation table of the program: every
// byte has a visible glyph, control range included, because BBS names may hold any byte
// and a control byte must never reach the terminal as a control code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvorn {

// The Unicode glyph of a CP437 byte. 0x00 and 0x20 are blanks.
char32_t Cp437ToUnicode(uint8_t ch);

// A printable ASCII stand-in, for terminals without a UTF-8 locale: frames become
// + - | =, shades become # and accented letters lose their accents.
char Cp437ToAscii(uint8_t ch);

// The CP437 byte showing `code_point`, for characters typed on a UTF-8 terminal. ASCII
// (controls included) stays itself; none when code page 437 has no such glyph.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// CP437 text as UTF-8 (or as its ASCII stand-ins), for printing the final screen.
std::string Cp437ToUtf8(std::string_view text);
std::string Cp437ToAsciiText(std::string_view text);

}  // namespace talvorn
