// Breaking texts to a width: nothing is lost, blanks are the first choice, a long path
// is broken after a separator that leaves the line at least half full.
#include "screen/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvorn {
namespace {

using Lines = std::vector<std::string>;

// In the lock case the path and its colon take 38 characters and fit no line of 30, so the path
// starts on the current line and breaks after "/srv/" at 28; "boards/" would make it 35. In the
// passed-by case the separator ends at 18, less than half of 57, so the line is filled with 39 P's
// instead.
TEST(WrapText, BreaksAtBlanksThenInsideLongWords) {
  struct Case {
    const char* what;
    std::string text;
    size_t width;
    Lines lines;
  } const cases[] = {
      {"fits", "Mailer Directory UNKNOWN!", 35, {"Mailer Directory UNKNOWN!"}},
      {"at blanks", "one two three four", 9, {"one two", "three", "four"}},
      {"a blank at the very edge", "abcde fgh", 5, {"abcde", "fgh"}},
      {"a path fills the line, broken after a separator",
       "Cannot lock the board: /srv/boards/dosbox/c/WC30/TALVORN.LCK: Permission denied", 30,
       {"Cannot lock the board: /srv/", "boards/dosbox/c/WC30/", "TALVORN.LCK: Permission denied"}},
      {"a separator that would leave the line less than half full is passed by",
       "Error opening: C:\\" + std::string(60, 'P') + "\\X.DAT", 57,
       {"Error opening: C:\\" + std::string(39, 'P'), std::string(21, 'P') + "\\X.DAT"}},
      {"no blank nor separator: where the line is full", std::string(12, 'K'), 5, {"KKKKK", "KKKKK", "KK"}},
      {"empty", "", 10, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.what;
  }
}

TEST(WrapLines, GoOnUnderThemselvesFurtherIn) {
  const Lines lines = {"  updated      C:\\WC30\\CONFDESC.DAT (replaced, the old file kept as C:\\WC30\\CONFDESC.BKZ)",
                       "short"};
  // The first piece is 35 wide, and " (replaced," would make it 46. The continuations start with
  // six blanks, four more than the line's own two, and these count towards the 40: the second
  // piece is 37 wide.
  EXPECT_EQ(WrapLines(lines, 40), (Lines{"  updated      C:\\WC30\\CONFDESC.DAT",
                                         "      (replaced, the old file kept as",
                                         "      C:\\WC30\\CONFDESC.BKZ)", "short"}));
}

}  // namespace
}  // namespace talvorn
