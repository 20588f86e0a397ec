// Printing in the terminal's character set: board names in code page 437 come out as
// the terminal shows them, host paths as they are, control bytes never as controls.
#include "screen/terminal_text.h"

#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace talvorn {
namespace {

TEST(TerminalCharset, ConvertsCodePage437AndLeavesHostPaths) {
  const TerminalCharset utf8 = TerminalCharset::Utf8();
  const TerminalCharset ascii = TerminalCharset::Ascii();
  struct Case {
    const char* what;
    std::string text;
    std::string in_utf8;
    std::string in_ascii;
  } const cases[] = {
      {"plain", "Conferences: 60 now\n", "Conferences: 60 now\n", "Conferences: 60 now\n"},
      {"an accented name", "Caf\x82 Society", "Caf\xC3\xA9 Society", "Cafe Society"},
      {"a frame byte and a Greek letter", "\xCD\xE0", "\xE2\x95\x90\xCE\xB1", "=a"},
      {"a host path already in UTF-8", "/home/jos\xC3\xA9/c", "/home/jos\xC3\xA9/c", "/home/jos\xC3\xA9/c"},
      {"a control byte from board data", "A\x1B[2JB\tC\r\n", "A\xE2\x86\x90[2JB\tC\r\n", "A<[2JB\tC\r\n"},
      {"a byte that only starts a UTF-8 character", "\xC3 x", "\xE2\x94\x9C x", "+ x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.Convert(c.text), c.in_utf8) << c.what;
    EXPECT_EQ(ascii.Convert(c.text), c.in_ascii) << c.what;
  }
}

// A name's line breaks become their glyphs, which the conversion then leaves as they
// are: printed, the name's line stays one line.
TEST(TerminalCharset, NamesKeepTheirLineBreaksAsGlyphs) {
  const TerminalCharset utf8 = TerminalCharset::Utf8();
  const TerminalCharset ascii = TerminalCharset::Ascii();
  struct Case {
    std::string line;
    std::string in_utf8;
    std::string in_ascii;
  } const cases[] = {
      {"  2  Line\nFeed", "  2  Line\xE2\x97\x99" "Feed", "  2  Line" + std::string(1, Cp437ToAscii(0x0A)) + "Feed"},
      {"Carriage\rReturn", "Carriage\xE2\x99\xAAReturn", "Carriage" + std::string(1, Cp437ToAscii(0x0D)) + "Return"},
      {"Tab\tbed", "Tab\xE2\x97\x8B" "bed", "Tab" + std::string(1, Cp437ToAscii(0x09)) + "bed"},
      {"Caf\x82 \x1B", "Caf\xC3\xA9 \xE2\x86\x90", "Cafe <"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.Convert(utf8.Unbroken(c.line)), c.in_utf8) << c.line;
    EXPECT_EQ(ascii.Convert(ascii.Unbroken(c.line)), c.in_ascii) << c.line;
    EXPECT_EQ(ascii.Convert(ascii.Unbroken(c.line)).find_first_of("\r\n\t"), std::string::npos) << c.line;
  }
}

// A stream converts whole lines, so a character split over two writes stays whole.
TEST(TerminalTextBuffer, ConvertsLineByLineAndOnFlush) {
  std::ostringstream target;
  {
    TerminalTextBuffer buffer(target.rdbuf(), TerminalCharset::Utf8());
    std::ostream out(&buffer);
    out << "/home/jos\xC3" << "\xA9 and Caf\x82\n" << "Process these changes? (y/N) " << std::flush;
    EXPECT_EQ(target.str(), "/home/jos\xC3\xA9 and Caf\xC3\xA9\nProcess these changes? (y/N) ");
    out << "\x82";
  }
  EXPECT_EQ(target.str(), "/home/jos\xC3\xA9 and Caf\xC3\xA9\nProcess these changes? (y/N) \xC3\xA9");
}

}  // namespace
}  // namespace talvorn
