/*
 * Feeds tables of hand-made console records to KeyOfRecord and MouseKeyOfRecord and checks the key
 * word each gives, or nullopt where the record must give none. A key record is judged on its own,
 * while a mouse record is judged together with the buttons that were down before it, which its row
 * supplies. A last test checks the console's colour bytes and that code page 437 glyphs fit a
 * console cell.
 */
#include "screen/win32_console_map.h"

#include <gtest/gtest.h>

#include <optional>

#include "screen/cp437.h"

namespace talvorn {
namespace {

// Held-key bits, joined with | where a row holds two. Right Alt with left Ctrl is how Windows
// reports AltGr, so that row expects the typed '@' and no Alt key word.
constexpr uint32_t kLeftAlt = win32_keys_held::kLeftAlt;
constexpr uint32_t kRightAlt = win32_keys_held::kRightAlt;
constexpr uint32_t kCtrl = win32_keys_held::kLeftCtrl;
constexpr uint32_t kShift = win32_keys_held::kShift;

struct KeyCase {
  const char* name;
  // Filled in as down or up, virtual key, UTF-16 unit typed, held keys. A unit of 0 means the key
  // typed no character.
  ConsoleKeyRecord record;
  // nullopt when the record must give no key.
  std::optional<KeyWord> key;
};

// A release gives a key in one row alone: Alt's, when it carries the character typed on the keypad
// (╔ gives 0xC9). With Alt held, a letter gives its scan code in the high byte and 0 in the low
// one, so Alt-D is 0x2000.
TEST(Win32ConsoleMap, KeyRecordsBecomePcKeyWords) {
  const KeyCase cases[] = {
      {"a letter", {true, 'A', u'a', 0}, 'a'},
      {"a capital", {true, 'A', u'A', kShift}, 'A'},
      {"an accented letter typed", {true, 0xDE, u'é', 0}, 0x82},
      {"a character code page 437 lacks", {true, 0xDE, u'€', 0}, std::nullopt},
      {"half of a surrogate pair", {true, 0, 0xD83D, 0}, std::nullopt},
      {"Ctrl-C is a key", {true, 'C', 0x03, kCtrl}, kKeyCtrlC},
      {"Esc", {true, 0x1B, 0x1B, 0}, kKeyEsc},
      {"Enter", {true, win32_vk::kReturn, u'\r', 0}, kKeyEnter},
      {"Ctrl-Enter types a line feed, still Enter", {true, win32_vk::kReturn, u'\n', kCtrl}, kKeyEnter},
      {"Backspace", {true, win32_vk::kBack, 0x08, 0}, kKeyBackspace},
      {"Ctrl-Backspace", {true, win32_vk::kBack, 0x7F, kCtrl}, kKeyBackspace},
      {"Tab", {true, win32_vk::kTab, u'\t', 0}, kKeyTab},
      {"Shift-Tab", {true, win32_vk::kTab, u'\t', kShift}, kKeyShiftTab},
      {"F1", {true, win32_vk::kF1, 0, 0}, kKeyF1},
      {"F10", {true, win32_vk::kF1 + 9, 0, 0}, kKeyF10},
      {"F11", {true, win32_vk::kF1 + 10, 0, 0}, kKeyF11},
      {"F12", {true, win32_vk::kF12, 0, 0}, kKeyF12},
      {"Alt-F4 is F4", {true, win32_vk::kF1 + 3, 0, kLeftAlt}, static_cast<KeyWord>(kKeyF1 + 0x0300)},
      {"Up", {true, win32_vk::kUp, 0, 0}, kKeyUp},
      {"Down", {true, win32_vk::kDown, 0, 0}, kKeyDown},
      {"Left", {true, win32_vk::kLeft, 0, 0}, kKeyLeft},
      {"Right", {true, win32_vk::kRight, 0, 0}, kKeyRight},
      {"Home", {true, win32_vk::kHome, 0, 0}, kKeyHome},
      {"End", {true, win32_vk::kEnd, 0, 0}, kKeyEnd},
      {"Ctrl-PgUp is PgUp", {true, win32_vk::kPrior, 0, kCtrl}, kKeyPgUp},
      {"Shift-PgDn is PgDn", {true, win32_vk::kNext, 0, kShift}, kKeyPgDn},
      {"Insert", {true, win32_vk::kInsert, 0, 0}, kKeyInsert},
      {"Delete", {true, win32_vk::kDelete, 0, 0}, kKeyDelete},
      {"keypad 5 without Num Lock", {true, win32_vk::kClear, 0, 0}, kKeyKeypad5},
      {"Alt-D", {true, 'D', u'd', kLeftAlt}, 0x2000},
      {"right Alt-C", {true, 'C', u'c', kRightAlt}, 0x2E00},
      {"Alt-Shift-I", {true, 'I', u'I', kLeftAlt | kShift}, 0x1700},
      {"Alt with a digit has no key word", {true, '1', u'1', kLeftAlt}, std::nullopt},
      {"AltGr types its character", {true, 'Q', u'@', kRightAlt | kCtrl}, '@'},
      {"a key's release", {false, 'A', u'a', 0}, std::nullopt},
      {"Shift alone", {true, 0x10, 0, kShift}, std::nullopt},
      {"Alt alone", {true, win32_vk::kMenu, 0, kLeftAlt}, std::nullopt},
      {"Alt and keypad digits type on Alt's release", {false, win32_vk::kMenu, u'╔', 0}, 0xC9},
      {"Alt's release alone", {false, win32_vk::kMenu, 0, 0}, std::nullopt},
  };
  // Comparing optionals checks both ways: a nullopt row fails if a key comes back, a key row if
  // none does.
  for (const KeyCase& c : cases) EXPECT_EQ(KeyOfRecord(c.record), c.key) << c.name;
}

struct MouseCase {
  const char* name;
  ConsoleMouseRecord record;
  // A record tells which buttons are down, not which one changed, so a press shows only against
  // the state before it: left down counts as a click when this is 0, not when it already holds
  // kLeftButton.
  uint32_t buttons_before;
  std::optional<KeyWord> key;
};

TEST(Win32ConsoleMap, MouseRecordsBecomeMouseKeys) {
  using namespace win32_mouse;
  constexpr uint32_t kRightButton = 0x0002;
  // The wheel's turn is the signed high word: 0x0078 is +120, away from the user, and 0xFF88 is
  // -120, towards them. The low word still holds the buttons, which must not disturb that sign.
  const MouseCase cases[] = {
      {"the left button's press", {kLeftButton, 0}, 0, kKeyMouseClick},
      {"its release", {0, 0}, kLeftButton, std::nullopt},
      {"the console's double click", {kLeftButton, kDoubleClick}, 0, kKeyMouseDoubleClick},
      {"another button while the left is held", {kLeftButton | kRightButton, 0}, kLeftButton, std::nullopt},
      {"the right button", {kRightButton, 0}, 0, std::nullopt},
      {"moving with the button held", {kLeftButton, kMoved}, kLeftButton, std::nullopt},
      {"moving onto a press", {kLeftButton, kMoved}, 0, std::nullopt},
      {"the wheel turned away", {0x00780000, kWheeled}, 0, kKeyWheelUp},
      {"the wheel turned back", {0xFF880000, kWheeled}, 0, kKeyWheelDown},
      {"the wheel with the button held", {0xFF880000 | kLeftButton, kWheeled}, kLeftButton, kKeyWheelDown},
      {"the sideways wheel", {0x00780000, kHorizontalWheel}, 0, std::nullopt},
  };
  for (const MouseCase& c : cases) EXPECT_EQ(MouseKeyOfRecord(c.record, c.buttons_before), c.key) << c.name;
}

TEST(Win32ConsoleMap, AttributesAndGlyphsFitTheConsole) {
  // The console's colour bits are the PC's; blink is dropped, as on a terminal.
  EXPECT_EQ(ConsoleAttribute(0x07), 0x07);
  EXPECT_EQ(ConsoleAttribute(0x1F), 0x1F);
  EXPECT_EQ(ConsoleAttribute(0x4E), 0x4E);
  // 0x9E is blink (0x80) over 0x1E, so yellow on blue stays when the top bit goes.
  EXPECT_EQ(ConsoleAttribute(0x9E), 0x1E);
  EXPECT_EQ(ConsoleAttribute(0xFF), 0x7F);
  // A console cell holds one UTF-16 unit: every glyph must fit in one.
  for (int byte = 0; byte < 256; ++byte) EXPECT_LT(Cp437ToUnicode(static_cast<uint8_t>(byte)), 0xD800u) << byte;
}

}  // namespace
}  // namespace talvorn
