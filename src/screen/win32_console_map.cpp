/*
 * Turns one console input record at a time into a PC key word and keeps no state between calls. A
 * key press is tried by its virtual key, then as Alt with a letter, then by the character it
 * carries; a mouse record can give a wheel turn, a click or a double click. An empty result means
 * the record has no key word. The caller has to remember the earlier mouse buttons, since a press
 * shows only by comparison with them.
 */
#include "screen/win32_console_map.h"

#include "screen/cp437.h"

namespace talvorn {
namespace {

std::optional<KeyWord> FromVirtualKey(uint16_t key, bool shift) {
  // F1 to F10 share one formula, F10 (0x79) being offset 9; F11 and F12 need cases of their own
  // below.
  if (key >= win32_vk::kF1 && key < win32_vk::kF1 + 10) {
    return static_cast<KeyWord>(kKeyF1 + ExtendedKey(static_cast<uint8_t>(key - win32_vk::kF1)));
  }
  switch (key) {
    case win32_vk::kF1 + 10: return kKeyF11;
    case win32_vk::kF12: return kKeyF12;
    case win32_vk::kUp: return kKeyUp;
    case win32_vk::kDown: return kKeyDown;
    case win32_vk::kLeft: return kKeyLeft;
    case win32_vk::kRight: return kKeyRight;
    case win32_vk::kHome: return kKeyHome;
    case win32_vk::kEnd: return kKeyEnd;
    case win32_vk::kPrior: return kKeyPgUp;
    case win32_vk::kNext: return kKeyPgDn;
    case win32_vk::kInsert: return kKeyInsert;
    case win32_vk::kDelete: return kKeyDelete;
    case win32_vk::kClear: return kKeyKeypad5;
    case win32_vk::kReturn: return kKeyEnter;  // Ctrl-Enter too, which types a line feed
    case win32_vk::kBack: return kKeyBackspace;
    case win32_vk::kTab:
      if (shift) return kKeyShiftTab;
      return kKeyTab;
    default: return std::nullopt;
  }
}

std::optional<KeyWord> FromCharacter(char16_t ch) {
  if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;  // code page 437 has nothing beyond
  const std::optional<uint8_t> cp437 = UnicodeToCp437(ch);
  if (!cp437) return std::nullopt;
  return CharacterKey(*cp437);
}

}  // namespace

std::optional<KeyWord> KeyOfRecord(const ConsoleKeyRecord& record) {
  using namespace win32_keys_held;
  // A character typed as Alt and keypad digits comes with Alt's release.
  if (!record.key_down) {
    if (record.virtual_key == win32_vk::kMenu) return FromCharacter(record.character);
    return std::nullopt;
  }
  const bool alt = (record.keys_held & (kLeftAlt | kRightAlt)) != 0;
  const bool ctrl = (record.keys_held & (kLeftCtrl | kRightCtrl)) != 0;
  const bool shift = (record.keys_held & kShift) != 0;
  // The virtual key goes before the character because Enter, Tab and Backspace carry a character
  // too.
  if (const std::optional<KeyWord> key = FromVirtualKey(record.virtual_key, shift)) return key;
  if (alt && !ctrl) {
    const uint16_t key = record.virtual_key;
    // The virtual-key codes of letters equal the ASCII capitals, whatever case was typed.
    if (key >= 'A' && key <= 'Z') return AltKey(static_cast<char>(key));
    return std::nullopt;  // Alt with any other key has no PC key word
  }
  return FromCharacter(record.character);
}

std::optional<KeyWord> MouseKeyOfRecord(const ConsoleMouseRecord& record, uint32_t buttons_before) {
  using namespace win32_mouse;
  if ((record.kind & kWheeled) != 0) {
    // The cast brings back the sign: 0xFF880000 gives 0xFF88, which is -120 and so a turn down.
    const auto turn = static_cast<int16_t>(record.buttons >> 16);
    if (turn > 0) return kKeyWheelUp;  // away from the user
    if (turn < 0) return kKeyWheelDown;
    return std::nullopt;
  }
  if ((record.kind & (kMoved | kHorizontalWheel)) != 0) return std::nullopt;
  // Pressing a second button while the left is held sends the left bit again, which must not count
  // as a new click.
  const bool pressed = (record.buttons & kLeftButton) != 0 && (buttons_before & kLeftButton) == 0;
  if (!pressed) return std::nullopt;
  return (record.kind & kDoubleClick) != 0 ? kKeyMouseDoubleClick : kKeyMouseClick;
}

}  // namespace talvorn
