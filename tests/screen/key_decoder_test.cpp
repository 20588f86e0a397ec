/*
 * Feeds KeyDecoder the characters and curses codes a terminal delivers and checks the PC key words
 * that come out. The tests pass the time in themselves, to Feed with an input and to Expire as the
 * present moment, so the pause that tells a lone Esc from a sequence needs no real waiting. The
 * key table sends its inputs at time 0 and may then let the pause pass; the mouse table gives its
 * steps their own times and compares cells as well.
 */
#include "screen/key_decoder.h"

// Without this, curses.h defines macros with names such as clear and erase, which break C++ member
// functions of those names. It has to stand before the include.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvorn {
namespace {

struct Case {
  const char* name;
  // Literals passed to Text are split after \x1b where a hex digit follows, because the escape
  // would otherwise take that digit in: "\x1bd" reads as the single value 0x1BD.
  std::vector<TerminalInput> inputs;
  bool delay_runs_out;  // nothing more arrives within the ESC delay
  std::vector<KeyWord> keys;
};

TerminalInput C(char32_t ch) { return TerminalInput::Char(ch); }
TerminalInput K(int code) { return TerminalInput::Code(code); }
// The cast keeps bytes from 0x80 up from turning into huge char32_t values where char is signed.
std::vector<TerminalInput> Text(const std::string& text) {
  std::vector<TerminalInput> inputs;
  for (const char ch : text) inputs.push_back(C(static_cast<unsigned char>(ch)));
  return inputs;
}

std::vector<KeyWord> Words(const std::vector<DecodedKey>& decoded) {
  std::vector<KeyWord> keys;
  for (const DecodedKey& key : decoded) keys.push_back(key.key);
  return keys;
}

// All inputs arrive at once, as a terminal sends a sequence; then, if the case says so,
// the pause passes.
std::vector<KeyWord> Decode(const Case& c) {
  KeyDecoder decoder;
  std::vector<KeyWord> keys;
  for (const TerminalInput& input : c.inputs) {
    for (const KeyWord key : Words(decoder.Feed(input, 0))) keys.push_back(key);
  }
  if (c.delay_runs_out) {
    // The inputs came at time 0, so this is the first moment at which the pause counts as passed.
    for (const KeyWord key : Words(decoder.Expire(KeyDecoder::kPairPauseMs))) keys.push_back(key);
  }
  EXPECT_FALSE(decoder.waiting() && c.delay_runs_out);
  return keys;
}

// ESC O is ambiguous, since it is both Alt-O and the start of a sequence. Followed by 'D' it is
// the Left key; followed by '1', or by nothing until the pause has passed, it is Alt-O, and the
// '1' then counts as typed.
TEST(KeyDecoder, TerminalInputBecomesPcKeyWords) {
  // A key without a character has its code in the high byte and zero in the low one, so Alt-D is
  // 0x2000 and F1 is 0x3B00; a character is its own CP437 byte. Modifiers in a sequence are
  // ignored: "\x1b[1;5B" is plain Down, and in "\x1b[5;2~" the 5 makes it Page Up.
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
  EXPECT_TRUE(decoder.Feed(C(0x1B), 0).empty());
  EXPECT_TRUE(decoder.waiting());
  EXPECT_TRUE(decoder.Feed(C('['), 0).empty());
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(Words(decoder.Feed(C('A'), 0)), std::vector<KeyWord>{kKeyUp});
  EXPECT_FALSE(decoder.waiting());
  // With no sequence open, Expire gives no key, however late it is called.
  EXPECT_TRUE(decoder.Expire(1000).empty());
}

// Esc and a letter typed by hand, one after the other: the times are the inputs'.
TEST(KeyDecoder, EscThenALetterByHandWithinThePauseIsAlt) {
  {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed(C(0x1B), 1000).empty());
    EXPECT_EQ(decoder.WaitLeft(1000), KeyDecoder::kPairPauseMs);
    EXPECT_TRUE(decoder.Expire(1200).empty()) << "the pause has not passed";
    // The wait is counted from the Esc at 1000, so 200 ms of it are used up by now.
    EXPECT_EQ(decoder.WaitLeft(1200), KeyDecoder::kPairPauseMs - 200);
    EXPECT_EQ(Words(decoder.Feed(C('d'), 1200)), std::vector<KeyWord>{0x2000});  // Alt-D
  }
  {
    // A lone Esc acts once the pause has passed.
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed(C(0x1B), 1000).empty());
    // One millisecond short of the pause the Esc is still held back; at exactly the pause it is
    // given out.
    EXPECT_TRUE(decoder.Expire(1000 + KeyDecoder::kPairPauseMs - 1).empty());
    EXPECT_EQ(Words(decoder.Expire(1000 + KeyDecoder::kPairPauseMs)),
              std::vector<KeyWord>{kKeyEsc});
    EXPECT_FALSE(decoder.waiting());
  }
  {
    // A letter after the pause, read before anyone called Expire: Esc, then the letter.
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed(C(0x1B), 1000).empty());
    // Feed checks the time itself and gives out the overdue Esc first, so a late 'y' is not taken
    // for Alt-Y.
    EXPECT_EQ(Words(decoder.Feed(C('y'), 1000 + KeyDecoder::kPairPauseMs + 50)),
              (std::vector<KeyWord>{kKeyEsc, 'y'}));
  }
}

struct MouseStep {
  std::string text;  // what the terminal sends
  // All characters of a step carry this one time, so a report arrives whole and only separate
  // steps differ in time.
  int64_t at_ms;
};

// The expected cells are column, then row, counted from 1 as the terminal sends them. Keys that
// are typed have the default cell.
struct MouseCase {
  const char* name;
  std::vector<MouseStep> steps;
  std::vector<DecodedKey> keys;
};

// The newer report is ESC [ < button ; column ; row, ending in M for a press and m for a release.
// Button 0 is the left one, 64 and 65 are the wheel. Clicks come from presses alone: a second
// press on the same cell in time makes a double click, and a third begins a new click.
TEST(KeyDecoder, MouseReportsBecomeMouseKeys) {
  // The old report is ESC [ M and three bytes, each 32 above its value: in " *%" the space (32) is
  // button 0, '*' (42) is column 10 and '%' (37) is row 5. '#' (35) gives 3, a release, and 'a'
  // (97) gives 65, wheel down.
  const MouseCase cases[] = {
      {"press and release: one click on the press",
       {{"\x1b[<0;10;5M", 0}, {"\x1b[<0;10;5m", 80}},
       {{kKeyMouseClick, {10, 5}}}},
      {"two presses on a cell: a double click",
       {{"\x1b[<0;10;5M\x1b[<0;10;5m", 0}, {"\x1b[<0;10;5M\x1b[<0;10;5m", 250}},
       {{kKeyMouseClick, {10, 5}}, {kKeyMouseDoubleClick, {10, 5}}}},
      {"a third press starts again",
       {{"\x1b[<0;3;4M", 0}, {"\x1b[<0;3;4M", 100}, {"\x1b[<0;3;4M", 200}},
       {{kKeyMouseClick, {3, 4}}, {kKeyMouseDoubleClick, {3, 4}}, {kKeyMouseClick, {3, 4}}}},
      {"presses too far apart in time",
       {{"\x1b[<0;10;5M", 0}, {"\x1b[<0;10;5M", KeyDecoder::kDoubleClickMs + 1}},
       {{kKeyMouseClick, {10, 5}}, {kKeyMouseClick, {10, 5}}}},
      {"presses on two cells",
       {{"\x1b[<0;10;5M", 0}, {"\x1b[<0;11;5M", 100}},
       {{kKeyMouseClick, {10, 5}}, {kKeyMouseClick, {11, 5}}}},
      {"the wheel", {{"\x1b[<64;40;12M\x1b[<65;40;13M", 0}},
       {{kKeyWheelUp, {40, 12}}, {kKeyWheelDown, {40, 13}}}},
      {"a click on the key bar row", {{"\x1b[<0;72;25M", 0}}, {{kKeyMouseClick, {72, 25}}}},
      {"a click far outside the screen keeps its cell (the console drops it)",
       {{"\x1b[<0;200;60M", 0}}, {{kKeyMouseClick, {200, 60}}}},
      {"right and middle buttons, motion, and modifiers' drags say nothing",
       {{"\x1b[<2;10;5M\x1b[<1;10;5M\x1b[<32;11;5M\x1b[<35;12;5M", 0}}, {}},
      {"a broken report is dropped and typing goes on",
       {{"\x1b[<0;10M" "x", 0}}, {{'x', {}}}},
      {"the old report: press, then release",
       {{"\x1b[M *%", 0}, {"\x1b[M#*%", 50}}, {{kKeyMouseClick, {10, 5}}}},
      {"the old report's wheel", {{"\x1b[Ma*%", 0}}, {{kKeyWheelDown, {10, 5}}}},
      {"keys around a report", {{"a\x1b[<0;1;1Mb", 0}},
       {{'a', {}}, {kKeyMouseClick, {1, 1}}, {'b', {}}}},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder for each case keeps its first press from pairing with the last press of the
    // case before.
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    for (const MouseStep& step : c.steps) {
      for (const TerminalInput& input : Text(step.text)) {
        for (const DecodedKey& key : decoder.Feed(input, step.at_ms)) keys.push_back(key);
      }
    }
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace talvorn
