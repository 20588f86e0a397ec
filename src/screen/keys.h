#pragma once
// PC key words: a character key is its character code with a high byte of 0; an
// extended key is its scan code in the high byte with a low byte of 0.
#include <cstdint>
#include <optional>

namespace talvorn {

using KeyWord = uint16_t;

constexpr KeyWord ExtendedKey(uint8_t scan_code) { return static_cast<KeyWord>(scan_code << 8); }
constexpr KeyWord CharacterKey(uint8_t character) { return character; }

inline constexpr KeyWord kKeyEnter = 0x000D;
inline constexpr KeyWord kKeyEsc = 0x001B;
inline constexpr KeyWord kKeySpace = 0x0020;
inline constexpr KeyWord kKeyF10 = 0x4400;
inline constexpr KeyWord kKeyHome = 0x4700;
inline constexpr KeyWord kKeyUp = 0x4800;
inline constexpr KeyWord kKeyPgUp = 0x4900;
inline constexpr KeyWord kKeyLeft = 0x4B00;
inline constexpr KeyWord kKeyRight = 0x4D00;
inline constexpr KeyWord kKeyEnd = 0x4F00;
inline constexpr KeyWord kKeyDown = 0x5000;
inline constexpr KeyWord kKeyPgDn = 0x5100;
inline constexpr KeyWord kKeyCtrlC = 0x0003;
inline constexpr KeyWord kKeyCtrlD = 0x0004;
inline constexpr KeyWord kKeyCtrlE = 0x0005;
inline constexpr KeyWord kKeyCtrlQ = 0x0011;
inline constexpr KeyWord kKeyCtrlR = 0x0012;
inline constexpr KeyWord kKeyCtrlS = 0x0013;
inline constexpr KeyWord kKeyCtrlW = 0x0017;
inline constexpr KeyWord kKeyCtrlX = 0x0018;
inline constexpr KeyWord kKeyCtrlZ = 0x001A;

// Alt-letter as the PC keyboard sends it (either case of `letter`); none for a
// character that is not a letter.
std::optional<KeyWord> AltKey(char letter);

}  // namespace talvorn
