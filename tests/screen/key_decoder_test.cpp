#include "screen/key_decoder.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvorn {
namespace {

struct Case {
  const char* name;
  std::vector<TerminalInput> inputs;
  bool delay_runs_out;  // nothing more arrives within the ESC delay
  std::vector<KeyWord> keys;
};

TerminalInput C(char32_t ch) { return TerminalInput::Char(ch); }
TerminalInput K(int code) { return TerminalInput::Code(code); }
std::vector<TerminalInput> Text(const std::string& text) {
  std::vector<TerminalInput> inputs;
  for (const char ch : text) inputs.push_back(C(static_cast<unsigned char>(ch)));
  return inputs;
}

std::vector<KeyWord> Decode(const Case& c) {
  KeyDecoder decoder;
  std::vector<KeyWord> keys;
  for (const TerminalInput& input : c.inputs) {
    for (const KeyWord key : decoder.Feed(input)) keys.push_back(key);
  }
  if (c.delay_runs_out) {
    for (const KeyWord key : decoder.Expire()) keys.push_back(key);
  }
  EXPECT_FALSE(decoder.waiting() && c.delay_runs_out);
  return keys;
}

TEST(KeyDecoder, TerminalInputBecomesPcKeyWords) {
  const Case cases[] = {
      // ESC and Alt-letters.
      {"lone ESC", Text("\x1b"), true, {kKeyEsc}},
      {"ESC then a lower-case letter is Alt", Text("\x1b" "d"), false, {0x2000}},
      {"ESC then an upper-case letter is Alt", Text("\x1b" "C"), false, {0x2E00}},
      {"Alt-I", Text("\x1b" "i"), false, {0x1700}},
      {"two ESCs", Text("\x1b\x1b"), true, {kKeyEsc, kKeyEsc}},
      {"ESC O alone is Alt-O", Text("\x1bO"), true, {0x1800}},
      {"ESC O then a non-letter", Text("\x1bO1"), false, {0x1800, '1'}},
      {"Alt with a digit has no key word", Text("\x1b" "1x"), false, {'x'}},
      {"ESC before a function key is its Alt form", {C(0x1B), K(KEY_UP)}, false, {kKeyUp}},
      {"keys after an Alt-letter", Text("\x1b" "dq"), false, {0x2000, 'q'}},
      // Sequences the terminal description did not know.
      {"CSI up", Text("\x1b[A"), false, {kKeyUp}},
      {"SS3 left", Text("\x1bOD"), false, {kKeyLeft}},
      {"CSI page down", Text("\x1b[6~"), false, {kKeyPgDn}},
      {"CSI with modifiers", Text("\x1b[1;5B" "\x1b[5;2~"), false, {kKeyDown, kKeyPgUp}},
      {"CSI F10", Text("\x1b[21~"), false, {kKeyF10}},
      {"CSI home and end variants", Text("\x1b[H\x1b[1~\x1b[4~\x1b[F"), false,
       {kKeyHome, kKeyHome, kKeyEnd, kKeyEnd}},
      {"unknown CSI is dropped", Text("\x1b[99~\x1b[?x" "a"), false, {'a'}},
      {"CSI cut short is dropped, never an Esc", Text("\x1b[1"), true, {}},
      {"broken CSI, then a real ESC", Text("\x1b[\x1b"), true, {kKeyEsc}},
      {"sequence then plain keys", Text("\x1b[Bx\r"), false, {kKeyDown, 'x', kKeyEnter}},
      // Curses key codes.
      {"F10", {K(KEY_F(10))}, false, {kKeyF10}},
      {"F1", {K(KEY_F(1))}, false, {0x3B00}},
      {"cursor keys",
       {K(KEY_UP), K(KEY_DOWN), K(KEY_LEFT), K(KEY_RIGHT)}, false,
       {kKeyUp, kKeyDown, kKeyLeft, kKeyRight}},
      {"paging keys",
       {K(KEY_HOME), K(KEY_END), K(KEY_PPAGE), K(KEY_NPAGE)}, false,
       {kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn}},
      {"keypad variants",
       {K(KEY_A1), K(KEY_C1), K(KEY_A3), K(KEY_C3), K(KEY_FIND), K(KEY_SELECT)}, false,
       {kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd}},
      {"keypad Enter", {K(KEY_ENTER)}, false, {kKeyEnter}},
      {"codes with no PC key", {K(KEY_MOUSE), K(KEY_RESIZE)}, false, {}},
      // Characters.
      {"Enter as CR and LF", Text("\r\n"), false, {kKeyEnter, kKeyEnter}},
      {"control keys stay characters", Text("\x03\x04\x05\x11\x12\x13\x17\x18\x1a"), false,
       {kKeyCtrlC, kKeyCtrlD, kKeyCtrlE, kKeyCtrlQ, kKeyCtrlR, kKeyCtrlS, kKeyCtrlW, kKeyCtrlX,
        kKeyCtrlZ}},
      {"printable characters", Text(" yN"), false, {kKeySpace, 'y', 'N'}},
      {"Backspace", {C(0x7F), K(KEY_BACKSPACE)}, false, {0x0008, 0x0008}},
      {"accented letter as its CP437 byte", {C(U'\u00E9')}, false, {0x0082}},
      {"a character CP437 lacks", {C(U'\u20AC')}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c), c.keys);
  }
}

TEST(KeyDecoder, WaitsOnlyWhileAnEscSequenceIsOpen) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed(C(0x1B)).empty());
  EXPECT_TRUE(decoder.waiting());
  EXPECT_TRUE(decoder.Feed(C('[')).empty());
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(decoder.Feed(C('A')), std::vector<KeyWord>{kKeyUp});
  EXPECT_FALSE(decoder.waiting());
  EXPECT_TRUE(decoder.Expire().empty());
}

}  // namespace
}  // namespace talvorn
