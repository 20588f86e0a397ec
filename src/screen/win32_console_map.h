#pragma once
// What the Windows console backend translates, kept apart from the console calls so that
// it is tested on every system: the console's input records to PC key words, and the
// attribute byte to the console's colours. The records' fields and flags carry the
// numbers Windows gives them (the backend checks them against <windows.h>).
#include <cstdint>
#include <optional>

#include "screen/keys.h"

namespace talvorn {

// Windows' virtual-key codes that have a PC key word of their own.
namespace win32_vk {
inline constexpr uint16_t kBack = 0x08;
inline constexpr uint16_t kTab = 0x09;
inline constexpr uint16_t kClear = 0x0C;  // keypad 5 without Num Lock
inline constexpr uint16_t kReturn = 0x0D;
inline constexpr uint16_t kMenu = 0x12;   // Alt
inline constexpr uint16_t kPrior = 0x21;
inline constexpr uint16_t kNext = 0x22;
inline constexpr uint16_t kEnd = 0x23;
inline constexpr uint16_t kHome = 0x24;
inline constexpr uint16_t kLeft = 0x25;
inline constexpr uint16_t kUp = 0x26;
inline constexpr uint16_t kRight = 0x27;
inline constexpr uint16_t kDown = 0x28;
inline constexpr uint16_t kInsert = 0x2D;
inline constexpr uint16_t kDelete = 0x2E;
inline constexpr uint16_t kF1 = 0x70;  // to F12 at 0x7B
inline constexpr uint16_t kF12 = 0x7B;
}  // namespace win32_vk

// A key record's modifier flags (dwControlKeyState).
namespace win32_keys_held {
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;
}  // namespace win32_keys_held

// A mouse record's buttons and kinds (dwButtonState, dwEventFlags).
namespace win32_mouse {
inline constexpr uint32_t kLeftButton = 0x0001;
inline constexpr uint32_t kMoved = 0x0001;
inline constexpr uint32_t kDoubleClick = 0x0002;
inline constexpr uint32_t kWheeled = 0x0004;
inline constexpr uint32_t kHorizontalWheel = 0x0008;
}  // namespace win32_mouse

struct ConsoleKeyRecord {
  bool key_down = true;
  uint16_t virtual_key = 0;
  char16_t character = 0;  // UTF-16; 0 for a key that types none
  uint32_t keys_held = 0;
};

struct ConsoleMouseRecord {
  uint32_t buttons = 0;  // the wheel's turn is the signed high word
  uint32_t kind = 0;
};

// The PC key word of a key record; none for a release, a modifier alone, or a key
// without one. Alt with a letter is Alt-letter; AltGr (Alt with Ctrl) types its
// character; Shift and Ctrl leave the cursor and function keys as they are, as on a
// terminal.
std::optional<KeyWord> KeyOfRecord(const ConsoleKeyRecord& record);

// The mouse key word of a mouse record, given the buttons held before it: the left
// button's press is a click (or the console's double click), a turn of the wheel a wheel
// key; releases, movement and the other buttons are none.
std::optional<KeyWord> MouseKeyOfRecord(const ConsoleMouseRecord& record, uint32_t buttons_before);

// The console's attribute for a PC attribute byte: the same bits, bar blink, which is not
// shown (nor is it on a terminal).
constexpr uint16_t ConsoleAttribute(uint8_t attr) { return static_cast<uint16_t>(attr & 0x7F); }

}  // namespace talvorn
