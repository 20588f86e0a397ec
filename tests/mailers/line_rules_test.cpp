/*
 * Checks the rules that turn one line of a mailer file into its renumbered form, without touching
 * files. Most tests walk a table of input and expected output, and the rewriting ones first build
 * a conference list and a Renumbering from it, which they hand to the rule along with the line.
 * The formats differ in three ways that the tables set side by side: how the number is looked up,
 * how wide the new one is written, and what becomes of a line whose conference is gone.
 */
#include "mailers/line_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "mailer_fixture.h"

namespace talvorn {

// Failures name the kinds.
void PrintTo(AreaLine::Kind kind, std::ostream* out) {
  *out << (kind == AreaLine::Kind::kKept ? "kept" : kind == AreaLine::Kind::kRenumbered ? "renumbered" : "dropped");
}
// Has to stand in talvorn, the namespace of KeywordLine: googletest finds PrintTo through the
// argument's namespace and would otherwise print the kind as a bare value.
void PrintTo(KeywordLine::Kind kind, std::ostream* out) {
  using K = KeywordLine::Kind;
  *out << (kind == K::kOther ? "other" : kind == K::kCarried ? "carried" : kind == K::kRenumbered ? "renumbered" : "dropped");
}

namespace testing {
namespace {

TEST(TrimLine, RemovesCodesUpTo32AtBothEndsOnly) {
  struct Row {
    std::string line;
    std::string trimmed;
  };
  // The fourth row gives its length, 6, because the string starts with a zero byte and would
  // otherwise end there. Its last byte, 0x21, is the first code above the trimmed range and stays.
  // The 0xB3 row guards against a signed char comparison, in which codes above 127 are negative
  // and would be trimmed as if they were below 32.
  const Row rows[] = {
      {"", ""},
      {" \t\r\x01\x1F ", ""},
      {"  12 ECHO  1:2/3 \t", "12 ECHO  1:2/3"},
      {std::string("\0\x20x\x7Fy\x21", 6), "x\x7Fy!"},
      {"\xB3 box \xB3", "\xB3 box \xB3"},
  };
  for (const Row& row : rows) EXPECT_EQ(TrimLine(row.line), row.trimmed) << "line: " << row.line;
}

TEST(ReplaceExtension, BackslashAndSlashEndTheExtension) {
  struct Row {
    std::string path;
    std::string temporary;
  };
  // Just the last dot after the last separator starts an extension: AREAS.OLD.BBS loses .BBS
  // alone, and FD.V2\AREAS has nothing to lose and gains one. A name ending in a dot does not get
  // a second dot.
  const Row rows[] = {
      {"C:\\FD\\AREAS.BBS", "C:\\FD\\AREAS.$$$"},
      {"C:\\FD\\AREAS", "C:\\FD\\AREAS.$$$"},
      {"C:\\FD.V2\\AREAS", "C:\\FD.V2\\AREAS.$$$"},
      {"C:/FD.V2/AREAS", "C:/FD.V2/AREAS.$$$"},
      {"C:/FD.V2\\AREAS", "C:/FD.V2\\AREAS.$$$"},
      {"c:/fd/areas.bbs", "c:/fd/areas.$$$"},
      {"AREAS.OLD.BBS", "AREAS.OLD.$$$"},
      {"C:\\FD\\AREAS.", "C:\\FD\\AREAS.$$$"},
      {"C:AREAS.BBS", "C:AREAS.$$$"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReplaceExtension(row.path, "$$$"), row.temporary) << row.path;
  }
  // The extension is passed without its dot and is used in the case given.
  EXPECT_EQ(ReplaceExtension("C:/FD.V2/AREAS", "bkz"), "C:/FD.V2/AREAS.bkz");
}

TEST(ListedFileStatusText, NameAfterLastSeparatorInUpperCase) {
  struct Row {
    std::string path;
    std::string text;
  };
  // A backslash, a slash and a drive's colon all end the directory part, whichever comes last, so
  // d:tnet.cfg is shown without its drive.
  const Row rows[] = {
      {"c:\\fd\\areas.bbs", "Updating AREAS.BBS"},
      {"c:/fd.v2/echo/areas", "Updating AREAS"},
      {"d:tnet.cfg", "Updating TNET.CFG"},
      {"tnet2.cfg", "Updating TNET2.CFG"},
      {"c:\\fd/mixed\\\x82t\x82.bbs", "Updating \x90T\x90.BBS"},  // é -> É in code page 437
  };
  for (const Row& row : rows) EXPECT_EQ(ListedFileStatusText(row.path), row.text) << row.path;
}

// ---------------------------------------------------------------------------------------

struct AreaRow {
  std::string line;
  AreaLine::Kind kind;
  // Compared for dropped lines too, which must come back with an empty text.
  std::string text;
};

// A number is looked up by value, so 013 finds conference 13. A leading zero in the old field
// gives three digits in the new one, but a lone 0 does not count as one: "0 ZERO" stays "0 ZERO".
// The kind tells that a conference was found, not that the text changed, which is why "1 ECHO"
// with its tab counts as renumbered.
TEST(RewriteAreaLine, KindsNumberFormatsAndLookups) {
  using K = AreaLine::Kind;
  // In this list 12 moves to 3 while the old 3 is deleted. A line "3 ..." is therefore dropped
  // even though 3 is in use afterwards: lookups go by old number.
  const ConferenceList list = StandardConferences();
  const Renumbering numbers(list);
  const AreaRow rows[] = {
      {"12 ECHO 1:2/3", K::kRenumbered, "3 ECHO 1:2/3"},
      {"  12\tECHO  1:2/3 \t ", K::kRenumbered, "3\tECHO  1:2/3"},
      {"013,THIRTEEN,1:2/3", K::kRenumbered, "012,THIRTEEN,1:2/3"},
      {"05 FIVE", K::kRenumbered, "005 FIVE"},
      {"0 ZERO", K::kRenumbered, "0 ZERO"},
      {"15;FIFTEEN", K::kRenumbered, "14;FIFTEEN"},
      {"3 DELETED", K::kDropped, ""},
      {"4 CLEARED", K::kDropped, ""},
      {"999 UNKNOWN", K::kDropped, ""},
      {"; comment  ", K::kKept, "; comment"},
      {"  ;12 commented", K::kKept, ";12 commented"},
      {"  P PASS 1:2/3 ", K::kKept, "P PASS 1:2/3"},
      {"p12 lower p", K::kKept, "p12 lower p"},
      {"", K::kKept, ""},
      {" \t ", K::kKept, ""},
      // Not a number where the number belongs: no conference reference, kept as it is.
      {"!12 ECHO", K::kKept, "!12 ECHO"},
      {"$ECHO 12", K::kKept, "$ECHO 12"},
      {"#12", K::kKept, "#12"},
      {"C:\\MSGS\\ECHO 1:2/3", K::kKept, "C:\\MSGS\\ECHO 1:2/3"},
      {"-12 ECHO", K::kKept, "-12 ECHO"},
      {",", K::kKept, ","},
      // The digits are replaced where they stand, whatever follows them.
      {",12 ECHO", K::kRenumbered, ",3 ECHO"},
      {"12ECHO 1:2/3", K::kRenumbered, "3ECHO 1:2/3"},
      {"1\tECHO", K::kRenumbered, "1\tECHO"},
      // Four digits or more name no conference of any board.
      {"0012 ECHO", K::kDropped, ""},
      {"1000 ECHO", K::kDropped, ""},
      {"00000000000000000000001 ECHO", K::kDropped, ""},
  };
  for (const AreaRow& row : rows) {
    const AreaLine result = RewriteAreaLine(row.line, numbers);
    EXPECT_EQ(result.kind, row.kind) << "line: " << row.line;
    EXPECT_EQ(result.text, row.text) << "line: " << row.line;
  }
  // The number is also returned as a value, 12 here, while the text says 012.
  EXPECT_EQ(RewriteAreaLine("013 X", numbers).new_number, 12);
}

// The width follows from the old field alone: with the same new number 7, "12" gives "7" and "05"
// gives "007".
TEST(RewriteAreaLine, ExamplesForNewNumberSeven) {
  struct Row {
    uint16_t old_number;
    std::string line;
    std::string text;
  };
  const Row rows[] = {
      {12, "012 REST", "007 REST"},
      {12, "12 REST", "7 REST"},
      {0, "0 REST", "7 REST"},
      {5, "05,REST", "007,REST"},
  };
  for (const Row& row : rows) {
    const ConferenceList list = MovedTo(row.old_number, 7);
    const AreaLine result = RewriteAreaLine(row.line, Renumbering(list));
    EXPECT_EQ(result.kind, AreaLine::Kind::kRenumbered) << row.line;
    EXPECT_EQ(result.text, row.text) << row.line;
    EXPECT_EQ(result.new_number, 7) << row.line;
  }
}

// A line is never removed here: one whose conference is gone is commented out instead, as ";
// NETMAIL 3". A renumbered line is built anew with two blanks in front, so whatever followed the
// number is lost, as in "NETMAIL 12 ; private mail". Trimming comes before the keyword test, so "
// NETMAIL  " has no blank left after the keyword and passes through as "NETMAIL".
TEST(RewriteWmLine, NetmailLinesAndEverythingElse) {
  const ConferenceList list = StandardConferences();
  const Renumbering numbers(list);
  struct Row {
    std::string line;
    std::string written;
  };
  const Row rows[] = {
      {"NETMAIL 12", "  NETMAIL 3"},
      {"   NETMAIL 012   ", "  NETMAIL 003"},
      {"NETMAIL 12 ; private mail", "  NETMAIL 3"},
      {"NETMAIL 12x", "  NETMAIL 3"},
      {"NETMAIL  13", "  NETMAIL 12"},
      {"NETMAIL 3", "; NETMAIL 3"},
      {"  NETMAIL 4  ", "; NETMAIL 4"},
      {"NETMAIL 999", "; NETMAIL 999"},
      {"NETMAIL 0012", "; NETMAIL 0012"},
      {"; NETMAIL 12", "; NETMAIL 12"},
      {"  ;NETMAIL 12", ";NETMAIL 12"},
      // Exact case and a blank after the keyword.
      {"netmail 12", "netmail 12"},
      {"Netmail 12", "Netmail 12"},
      {"  NETMAIL  ", "NETMAIL"},
      {"NETMAIL\t12", "NETMAIL\t12"},
      // A second word that is not a number is no conference reference.
      {"NETMAIL ALL", "NETMAIL ALL"},
      {"NETMAIL ,12", "NETMAIL ,12"},
      {"FORWARD NETMAIL 12", "FORWARD NETMAIL 12"},
      {"  SYSOP  Sample Sysop \t", "SYSOP  Sample Sysop"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(RewriteWmLine(row.line, numbers), row.written) << "line: " << row.line;
}

TEST(RewriteWmLine, ExamplesForNewNumberThree) {
  const ConferenceList moved = MovedTo(5, 3);
  EXPECT_EQ(RewriteWmLine("NETMAIL 5", Renumbering(moved)), "  NETMAIL 3");
  EXPECT_EQ(RewriteWmLine("NETMAIL 005", Renumbering(moved)), "  NETMAIL 003");
  EXPECT_EQ(RewriteWmLine("; NETMAIL 5", Renumbering(moved)), "; NETMAIL 5");
  ConferenceList deleted = MovedTo(5, 3);
  // The entry keeps its new number 3, yet the line is commented out: the Deleted mark outweighs a
  // new number.
  for (ConferenceEntry& entry : deleted) entry.Deleted = entry.OldNumber == 5;
  EXPECT_EQ(RewriteWmLine("NETMAIL 5", Renumbering(deleted)), "; NETMAIL 5");
}

// Shared by the CONF and SHORTNAME tables. The text is not compared for a dropped line, so rows of
// that kind leave it empty.
struct KeywordRow {
  std::string line;
  KeywordLine::Kind kind;
  std::string text;  // for kOther and kCarried: the line itself
};

// The new number fills at least three columns, with blanks, or with zeros if the old field had a
// leading zero: 12 becomes "  3" and 012 becomes "003". The keyword matches in either case and may
// end at a blank or a comma but not at "=", so "CONF =0" is renumbered and "CONF=12" is not
// recognised. Without the keyword a line is kOther; with it but without a number it is kCarried.
TEST(RewriteConfLine, KeywordFieldAndWidth) {
  using K = KeywordLine::Kind;
  const ConferenceList list = StandardConferences();
  const Renumbering numbers(list);
  const KeywordRow rows[] = {
      {"CONF 12", K::kRenumbered, "CONF   3"},
      {"conf = 012", K::kRenumbered, "conf = 003"},
      {"Conf,12 ; TAG", K::kRenumbered, "Conf,  3 ; TAG"},
      {"  CONF  13  ; TAG", K::kRenumbered, "  CONF   12  ; TAG"},
      {"CONF =0", K::kRenumbered, "CONF =  0"},
      {"CONF 12\tFLAGS", K::kRenumbered, "CONF   3\tFLAGS"},
      {"CONF 3", K::kDropped, ""},
      {"CONF 4", K::kDropped, ""},
      {"CONF 999", K::kDropped, ""},
      {"CONF 0012", K::kDropped, ""},
      {"CONF=12", K::kOther, "CONF=12"},
      {"CONFERENCE 12", K::kOther, "CONFERENCE 12"},
      {"\tCONF 12", K::kOther, "\tCONF 12"},
      // Semicolons separate words here, so the keyword test does not see a comment.
      {"; CONF 12", K::kRenumbered, "; CONF   3"},
      {"CONF ALL", K::kCarried, "CONF ALL"},
      {"CONF", K::kCarried, "CONF"},
      {"CONF #12", K::kCarried, "CONF #12"},
  };
  for (const KeywordRow& row : rows) {
    const KeywordLine result = RewriteConfLine(row.line, numbers);
    EXPECT_EQ(result.kind, row.kind) << "line: " << row.line;
    if (row.kind != K::kDropped) {
      EXPECT_EQ(result.text, row.text) << "line: " << row.line;
    }
  }
}

TEST(RewriteConfLine, ExamplesOfTheNewNumbersText) {
  struct Row {
    std::string field;
    uint16_t old_number;
    uint16_t new_number;
    std::string text;
  };
  // "12" and "05" are equally long but give "  7" and "007", so the leading zero picks the fill,
  // not the length. A three-digit number such as 123 leaves nothing to fill.
  const Row rows[] = {
      {"12", 12, 7, "  7"}, {"012", 12, 7, "007"}, {"5", 5, 7, "  7"},
      {"05", 5, 7, "007"},  {"5", 5, 123, "123"},
  };
  for (const Row& row : rows) {
    const ConferenceList list = MovedTo(row.old_number, row.new_number, 130);
    const KeywordLine result = RewriteConfLine("CONF " + row.field + " X", Renumbering(list));
    EXPECT_EQ(result.text, "CONF " + row.text + " X") << row.field << " -> " << row.new_number;
  }
}

// Unlike CONF, the digits are matched as text and the new number is written without padding.
// "SHORTNAME 012 TAG" is dropped although conference 12 exists, where "CONF 012" finds it. All the
// digits have to match: 1012 does not pass for 12, while in "12TAG" the number ends at the T. What
// follows the number keeps its own blanks and moves along with the shorter number.
TEST(RewriteShortnameLine, TextMatchAndPlainNumber) {
  using K = KeywordLine::Kind;
  const ConferenceList list = StandardConferences();
  const Renumbering numbers(list);
  const KeywordRow rows[] = {
      {"SHORTNAME 12 TAG", K::kRenumbered, "SHORTNAME 3 TAG"},
      {"shortname = 13,TAG", K::kRenumbered, "shortname = 12,TAG"},
      {"ShortName =12   TAG ; by the sysop", K::kRenumbered, "ShortName =3   TAG ; by the sysop"},
      {"  SHORTNAME 0 TAG", K::kRenumbered, "  SHORTNAME 0 TAG"},
      {"SHORTNAME 12TAG", K::kRenumbered, "SHORTNAME 3TAG"},
      // Leading zeros never equal a conference's number as text.
      {"SHORTNAME 012 TAG", K::kDropped, ""},
      {"SHORTNAME 00 TAG", K::kDropped, ""},
      {"SHORTNAME 3 TAG", K::kDropped, ""},
      {"SHORTNAME 4 TAG", K::kDropped, ""},
      {"SHORTNAME 999 TAG", K::kDropped, ""},
      {"SHORTNAME 1012 TAG", K::kDropped, ""},
      {"SHORTNAME=12", K::kOther, "SHORTNAME=12"},
      {"SHORT NAME 12", K::kOther, "SHORT NAME 12"},
      {"SHORTNAME ALL", K::kCarried, "SHORTNAME ALL"},
      {"SHORTNAME", K::kCarried, "SHORTNAME"},
  };
  for (const KeywordRow& row : rows) {
    const KeywordLine result = RewriteShortnameLine(row.line, numbers);
    EXPECT_EQ(result.kind, row.kind) << "line: " << row.line;
    if (row.kind != K::kDropped) {
      EXPECT_EQ(result.text, row.text) << "line: " << row.line;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace talvorn
