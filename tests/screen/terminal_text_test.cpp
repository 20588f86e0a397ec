// Printing in the terminal's character set: board names in code page 437 come out as
// the terminal shows them, host paths as they are, control bytes never as controls.
#include "screen/terminal_text.h"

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
