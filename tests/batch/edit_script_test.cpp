// The edit file of --apply: what a line means, and every bad line named with its number
// and why, before anything is read or changed.
#include "app/batch/edit_script.h"

#include <gtest/gtest.h>

#include <sstream>

namespace talvorn {
namespace {

// Parsing needs only the text, not the board's list; whether a number exists on the board is left
// to CheckEditNumbers.
EditScript Parse(const std::string& text) {
  std::istringstream in(text);
  return ParseEditScript(in);
}

TEST(EditScript, ReadsEveryInstructionWithCommentsAndBlankLines) {
  // Keywords are taken in either case, and tabs, repeated blanks, a carriage return and a comment
  // behind an instruction do no harm.
  const EditScript script = Parse(
      "# reorganise\n"
      "\n"
      "DELETE 4\r\n"
      "\tclear  7   # an echo that went dead\n"
      "move 5 6 7 before 2\n"
      "Move 9 Before END\n");
  ASSERT_TRUE(script.errors.empty());
  // The instructions are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(script.instructions.size(), 4u);
  EXPECT_EQ(script.instructions[0].kind, EditInstruction::Kind::kDelete);
  EXPECT_EQ(script.instructions[0].line_number, 3);
  EXPECT_EQ(script.instructions[1].kind, EditInstruction::Kind::kClear);
  EXPECT_EQ(script.instructions[1].numbers, std::vector<long>{7});
  EXPECT_EQ(script.instructions[2].numbers, (std::vector<long>{5, 6, 7}));
  EXPECT_EQ(script.instructions[2].before, 2);
  // A move to the end has no number to name, so its target stays empty.
  EXPECT_EQ(script.instructions[3].before, std::nullopt);
}

// The reason is looked for as a part of the message, so wording around it may change. An
// eight-digit number is refused as no conference number at all, before any list is known.
TEST(EditScript, NamesEveryBadLineAndWhy) {
  struct Case {
    const char* line;
    const char* why;
  } const cases[] = {
      {"remove 4", "unknown instruction: remove"},
      {"delete", "delete takes one conference number"},
      {"clear 4 5", "clear takes one conference number"},
      {"delete -1", "not a conference number: -1"},
      {"delete 4x", "not a conference number: 4x"},
      {"move before 3", "move names no conference to move"},
      {"move 4 5", "move needs \"before\""},
      {"move 4 before", "\"before\" takes one conference number or \"end\""},
      {"move 4 before 5 6", "\"before\" takes one conference number or \"end\""},
      {"move 4 before start", "not a conference number or \"end\": start"},
      {"move 4 5 4 before 9", "conference 4 is named twice"},
      {"move 4 5 before 5", "conference 5 is among the moved ones"},
      {"delete 12345678", "not a conference number: 12345678"},
  };
  for (const Case& c : cases) {
    // The bad line stands between two good ones: it must give one error, with number 2, and the
    // parser must still read the line after it.
    const EditScript script = Parse(std::string("delete 1\n") + c.line + "\nclear 2\n");
    ASSERT_EQ(script.errors.size(), 1u) << c.line;
    EXPECT_EQ(script.errors[0].line_number, 2) << c.line;
    EXPECT_NE(script.errors[0].why.find(c.why), std::string::npos) << c.line << ": " << script.errors[0].why;
    EXPECT_EQ(script.instructions.size(), 2u) << c.line;
  }
}

TEST(EditScript, NumbersOutsideTheListAreBadLines) {
  const EditScript script = Parse("delete 9\nclear 10\nmove 1 before 10\nmove 11 before end\nmove 3 before 9\n");
  const std::vector<EditScriptError> errors = CheckEditNumbers(script, 10);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line_number, 2);
  EXPECT_EQ(errors[0].why, "no conference 10 (the board's conferences are 0 to 9)");
  EXPECT_EQ(errors[1].line_number, 3);
  EXPECT_EQ(errors[2].line_number, 4);
}

// The order and marks a script leaves, as old numbers with D or C.
std::string Applied(const std::string& text, int count, bool deletions_allowed = true) {
  ConferenceList list;
  for (int number = 0; number < count; ++number) {
    ConferenceEntry entry;
    entry.OldNumber = static_cast<uint16_t>(number);
    list.push_back(entry);
  }
  TagList tags;
  const EditScript script = Parse(text);
  // An ASSERT would return without a value, which a function that returns a string cannot do; a
  // bad script is therefore noted and the run goes on.
  EXPECT_TRUE(script.errors.empty());
  const ApplyResult result = ApplyEditScript(script, list, tags, count, deletions_allowed);
  std::string order;
  // Each entry ends with a blank, the last one too, so the expected texts end with one unless a
  // word follows.
  for (const ConferenceEntry& entry : list) {
    order += std::to_string(entry.OldNumber) + (entry.Deleted ? "D" : "") + (entry.Cleared ? "C" : "") + " ";
  }
  if (result.deletions_refused) order += "refused";
  if (!result.changes) order += "unchanged";
  return order;
}

// In the second case, moving 4 before 1 gives 0 4 1 2 3 5. The next line still means old
// conference 1, not the 4 now in its place, and gives 0 4 2 1 3 5. Other cases show that a
// repeated mark stays set, that clearing replaces a deletion, and that a deleted conference can
// still be moved.
TEST(EditScript, LinesNameConferencesByTheirNumbersBeforeTheRun) {
  struct Case {
    const char* script;
    const char* order;
  } const cases[] = {
      {"move 3 1 before 0", "3 1 0 2 4 5 "},
      {"move 4 before 1\nmove 1 before 3", "0 4 2 1 3 5 "},
      {"move 0 2 before end", "1 3 4 5 0 2 "},
      {"move 5 before end", "0 1 2 3 4 5 unchanged"},
      {"move 3 before 4", "0 1 2 3 4 5 unchanged"},
      {"move 5 4 3 2 1 0 before end", "5 4 3 2 1 0 "},
      {"delete 2\nmove 2 before 0", "2D 0 1 3 4 5 "},
      {"clear 1\nclear 1\ndelete 3\ndelete 3", "0 1C 2 3D 4 5 "},
      {"delete 1\nclear 1", "0 1C 2 3 4 5 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Applied(c.script, 6), c.order) << c.script;
  // Refusing deletions drops only the D mark; the clearing in the same script is still carried
  // out.
  EXPECT_EQ(Applied("clear 1\ndelete 2", 4, false), "0 1C 2 3 refused");
}

// The tag list holds 99; a longer move goes in runs and keeps its order.
TEST(EditScript, MovesMoreThanTheTagListHolds) {
  std::string script = "move";
  std::string expected;
  // Counting down names 149 conferences in the reverse of their list order, so runs joined in the
  // wrong order would show in the result.
  for (int number = 149; number >= 1; --number) {
    script += " " + std::to_string(number);
    expected += std::to_string(number) + " ";
  }
  // Conference 0 is the target and is not moved, so it comes last.
  expected += "0 ";
  EXPECT_EQ(Applied(script + " before 0", 150), expected);
}

}  // namespace
}  // namespace talvorn
