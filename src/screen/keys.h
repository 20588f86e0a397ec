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
inline constexpr KeyWord kKeyBackspace = 0x0008;
inline constexpr KeyWord kKeyTab = 0x0009;
inline constexpr KeyWord kKeyF1 = 0x3B00;  // F1 to F10 have consecutive scan codes
inline constexpr KeyWord kKeyF3 = 0x3D00;
inline constexpr KeyWord kKeyF10 = 0x4400;
inline constexpr KeyWord kKeyF11 = 0x8500;
inline constexpr KeyWord kKeyF12 = 0x8600;
inline constexpr KeyWord kKeyInsert = 0x5200;
inline constexpr KeyWord kKeyDelete = 0x5300;
inline constexpr KeyWord kKeyKeypad5 = 0x4C00;
inline constexpr KeyWord kKeyShiftTab = 0x0F00;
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
inline constexpr KeyWord kKeyCtrlF = 0x0006;
inline constexpr KeyWord kKeyCtrlL = 0x000C;
inline constexpr KeyWord kKeyCtrlQ = 0x0011;
inline constexpr KeyWord kKeyCtrlR = 0x0012;
inline constexpr KeyWord kKeyCtrlS = 0x0013;
inline constexpr KeyWord kKeyCtrlU = 0x0015;
inline constexpr KeyWord kKeyCtrlW = 0x0017;
inline constexpr KeyWord kKeyCtrlX = 0x0018;
inline constexpr KeyWord kKeyCtrlZ = 0x001A;

// The mouse arrives as key words of its own, with scan codes no PC key has; where it
// happened comes with them (Console::mouse_at). A release is not reported: a click
// acts on the press.
inline constexpr KeyWord kKeyMouseClick = 0xF000;
inline constexpr KeyWord kKeyMouseDoubleClick = 0xF100;
inline constexpr KeyWord kKeyWheelUp = 0xF200;
inline constexpr KeyWord kKeyWheelDown = 0xF300;

// No key came within the time a wait allowed (Screen::ReadKeyWithin).
inline constexpr KeyWord kKeyTimeout = 0xF400;

constexpr bool IsMouseKey(KeyWord key) {
  return key == kKeyMouseClick || key == kKeyMouseDoubleClick || key == kKeyWheelUp ||
         key == kKeyWheelDown;
}

// A screen cell, counted from 1; (0, 0) for none.
struct MouseAt {
  int column = 0;
  int row = 0;
  bool operator==(const MouseAt&) const = default;
};

// Alt-letter as the PC keyboard sends it (either case of `letter`); none for a
// character that is not a letter.
std::optional<KeyWord> AltKey(char letter);

}  // namespace talvorn
