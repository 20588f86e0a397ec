/*
 * Runs the mailer files step over a small board on disk and compares the files it leaves with what
 * the conference renumbering asks for. A test sets the switches and writes its source files, calls
 * RunStep once, then reads back the results together with the renames and status texts recorded on
 * the way. The renumbering comes from the fixture and shows in the expected texts: 12 becomes 3,
 * 13 becomes 12, while 0, 1 and 5 stay, and lines for 3, 4 and 999 disappear. Switches and files
 * have to be in place before RunStep, since that call does the whole rewrite.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mailer_fixture.h"
#include "mailers/mailer_files.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

// Fourteen lines, of which those for 3, 4 and 999 go, so eleven come out. The first starts with 12
// like a conference line, but as the header it is copied with its blanks; later lines are trimmed,
// so the one of blanks and a tab ends up empty.
const std::vector<std::string> kAreasSource = {
    "  12 C:\\WILDMAIL ! Header, never renumbered  ",
    "  12 ECHO12 1:2/3  ",
    "; comment  ",
    "",
    " \t ",
    "3 GONE 1:2/3",
    "P PASS 1:2/3",
    "05,FIVE,1:2/3",
    "4 CLEARED 1:2/3",
    "013 THIRTEEN 1:2/3",
    "999 UNKNOWN",
    "!12 NOT A NUMBER",
    "1 ONE 1:2/3",
    "012 TWELVE AGAIN",
};

// The old field decides how the new number is written: 12 becomes 3, but 012 becomes 003 and 05
// becomes 005, as a leading zero asks for three digits.
TEST(UpdateMailerFiles, AreasBbsRenumberedInPlaceWithBackup) {
  MailerBoard board;
  board.run.settings.UpdateAreasBbs = true;
  board.run.settings.UseWildMail3 = true;
  board.Write("WILDMAIL/AREAS.BBS", Crlf(kAreasSource));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.Read("WILDMAIL/AREAS.BBS"), Crlf({
                                                   "  12 C:\\WILDMAIL ! Header, never renumbered  ",
                                                   "3 ECHO12 1:2/3",
                                                   "; comment",
                                                   "",
                                                   "",
                                                   "P PASS 1:2/3",
                                                   "005,FIVE,1:2/3",
                                                   "012 THIRTEEN 1:2/3",
                                                   "!12 NOT A NUMBER",
                                                   "1 ONE 1:2/3",
                                                   "003 TWELVE AGAIN",
                                               }));
  EXPECT_EQ(board.Read("WILDMAIL/AREAS.BKZ"), Crlf(kAreasSource));
  EXPECT_EQ(board.Files(), (std::vector<std::string>{"WILDMAIL/AREAS.BBS", "WILDMAIL/AREAS.BKZ"}));
  EXPECT_EQ(board.StatusTexts(), std::vector<std::string>{"Updating AREAS.BBS"});
  // The order keeps the old text: the original is moved aside to .bkz before the finished .$$$
  // takes its name. The other way round, the new text would replace the original before there was
  // a backup. The count is asserted first because the lines below index into the list.
  ASSERT_EQ(board.files.renames.size(), 2u);
  EXPECT_EQ(board.files.renames[0].from, "C:\\WILDMAIL\\areas.bbs");
  EXPECT_EQ(board.files.renames[0].to, "C:\\WILDMAIL\\areas.bkz");
  EXPECT_EQ(board.files.renames[1].from, "C:\\WILDMAIL\\areas.$$$");
  EXPECT_EQ(board.files.renames[1].to, "C:\\WILDMAIL\\areas.bbs");
  EXPECT_EQ(board.front.steps_open, 0);
}

// The header stays on top, then come the lines without a conference number in source order, then
// the conference lines by new number. Numbers are compared as numbers: as text, "12 A" would come
// before "3 B". B, D and F all move to 3 and keep their source order, although D is written 003.
TEST(UpdateMailerFiles, SortPutsConferenceLinesLastInNewNumberOrder) {
  MailerBoard board;
  board.run.settings.UpdateAreasBbs = true;
  board.run.settings.UseWildMail3 = true;
  board.run.settings.SortAreas = true;
  board.Write("WILDMAIL/AREAS.BBS", Crlf({
                                        "HEADER",
                                        "13 A",
                                        "12 B",
                                        "; c",
                                        "1 C",
                                        "3 GONE",
                                        "012 D",
                                        "!x",
                                        "0 E",
                                        "12 F",
                                        "P p",
                                    }));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.Read("WILDMAIL/AREAS.BBS"), Crlf({
                                                   "HEADER",
                                                   "; c",
                                                   "!x",
                                                   "P p",
                                                   "0 E",
                                                   "1 C",
                                                   "3 B",
                                                   "003 D",
                                                   "3 F",
                                                   "12 A",
                                               }));
  EXPECT_EQ(board.StatusTexts(), std::vector<std::string>{"Updating/Sorting AREAS.BBS"});
}

// Decides which directory's AREAS.BBS is rewritten. With both WILDMAIL3 and GOMAIL on, the
// WILDMAIL directory wins and GOMAIL's file stays as it was.
TEST(UpdateMailerFiles, MailerDirectoryFollowsTheMailerSwitches) {
  struct Row {
    bool wildmail;
    bool wildmail3;
    bool gomail;
    std::string changed_dir;
  };
  const Row rows[] = {
      {false, true, false, "WILDMAIL"},
      {true, false, false, "WILDMAIL"},
      {false, false, true, "GOMAIL"},
      {false, true, true, "WILDMAIL"},
  };
  for (const Row& row : rows) {
    MailerBoard board;
    Settings& settings = board.run.settings;
    settings.UpdateAreasBbs = true;
    settings.UseWildMail = row.wildmail;
    settings.UseWildMail3 = row.wildmail3;
    settings.UseGoMail = row.gomail;
    // Both directories get the same text with a line to renumber, so a rewrite in the wrong one
    // changes its file and leaves a backup there.
    const std::string source = Crlf({"HEADER", "12 X"});
    board.Write("WILDMAIL/AREAS.BBS", source);
    board.Write("GOMAIL/AREAS.BBS", source);
    board.Write("WILDMAIL/WM.CFG", Crlf({"NETMAIL 12"}));
    board.Write("GOMAIL/GOMAIL.DAT", std::string(5248, '\0'));

    board.RunStep(MailerFilesStep());

    const std::string other_dir = row.changed_dir == "WILDMAIL" ? "GOMAIL" : "WILDMAIL";
    EXPECT_EQ(board.Read(row.changed_dir + "/AREAS.BBS"), Crlf({"HEADER", "3 X"})) << row.changed_dir;
    EXPECT_EQ(board.Read(other_dir + "/AREAS.BBS"), source) << row.changed_dir;
    EXPECT_FALSE(board.Exists(other_dir + "/AREAS.BKZ"));
    // WILDMAIL3 alone leaves WM.CFG alone.
    EXPECT_EQ(board.Exists("WILDMAIL/WM.BKZ"), row.wildmail);
  }
}

// Files named in a list are compared by the file they lead to, not by spelling. FD/AREAS.BBS is
// listed four times, differing in case, in slashes, through ".." and through a link, and is
// rewritten at its first mention.
TEST(UpdateMailerFiles, AreaListFilesEachRewrittenOnce) {
  MailerBoard board;
  Settings& settings = board.run.settings;
  settings.UseAreasFile = true;
  settings.UseWildMail3 = true;
  settings.AreasListFile = "C:\\LISTS\\AREAS.LST";
  const std::string fd_areas = Crlf({"FD HEADER", "12 FD", "3 GONE"});
  const std::string v2_areas = Crlf({"V2 HEADER", "05 V2"});
  const std::string other = Crlf({"OTHER HEADER", "13 OTHER"});
  board.Write("FD/AREAS.BBS", fd_areas);
  board.Write("FD.V2/AREAS", v2_areas);
  board.Write("FD/OTHER.TXT", other);
  std::filesystem::create_symlink(board.Host("FD/AREAS.BBS"), board.Host("LINKED.BBS"));
  // Blank lines and lines starting with a semicolon name no file. OTHER.TXT is therefore skipped
  // where it is commented out and taken from the last line, which makes it the third file
  // rewritten.
  board.Write("LISTS/AREAS.LST", Crlf({
                                     "; the echo lists",
                                     "  c:\\fd\\areas.bbs  ",
                                     "",
                                     "C:/FD.V2/AREAS",
                                     "   ",
                                     ";C:\\FD\\OTHER.TXT",
                                     "C:\\FD\\AREAS.BBS",
                                     "C:\\LINKED.BBS",
                                     "c:/fd/../fd/areas.bbs",
                                     "c:\\fd\\other.txt",
                                 }));

  board.RunStep(MailerFilesStep());

  // Renumbered once: a second pass would have dropped "3 FD" as conference 3.
  EXPECT_EQ(board.Read("FD/AREAS.BBS"), Crlf({"FD HEADER", "3 FD"}));
  // The backup also shows the single pass: a second one would have put the renumbered "3 FD" here
  // in place of the original lines.
  EXPECT_EQ(board.Read("FD/AREAS.BKZ"), fd_areas);
  EXPECT_EQ(board.Read("FD.V2/AREAS"), Crlf({"V2 HEADER", "005 V2"}));
  EXPECT_EQ(board.Read("FD.V2/AREAS.BKZ"), v2_areas);
  EXPECT_EQ(board.Read("FD/OTHER.TXT"), Crlf({"OTHER HEADER", "12 OTHER"}));
  EXPECT_EQ(board.Read("FD/OTHER.BKZ"), other);
  EXPECT_TRUE(std::filesystem::is_symlink(board.Host("LINKED.BBS")));
  EXPECT_EQ(board.StatusTexts(),
            (std::vector<std::string>{"Updating AREAS.BBS", "Updating AREAS", "Updating OTHER.TXT"}));
  // Three files at two renames each, in list order: entries 0 and 1 belong to FD/AREAS.BBS, 2 and
  // 3 to FD.V2/AREAS, 4 and 5 to OTHER.TXT. Paths keep the spelling and slashes of the list, and
  // the dot in FD.V2 is not taken for the start of an extension.
  ASSERT_EQ(board.files.renames.size(), 6u);
  EXPECT_EQ(board.files.renames[2].from, "C:/FD.V2/AREAS");
  EXPECT_EQ(board.files.renames[2].to, "C:/FD.V2/AREAS.BKZ");
  EXPECT_EQ(board.files.renames[3].from, "C:/FD.V2/AREAS.$$$");
  EXPECT_EQ(board.files.renames[4].to, "c:\\fd\\other.BKZ");
  EXPECT_FALSE(board.Exists("FD/AREAS.$$$"));
  EXPECT_FALSE(board.Exists("FD.V2/AREAS.$$$"));
}

// Lines of more than 5000 characters must come out in one piece, whether header, conference line,
// comment or P line. Just the 12 changes, so the second line gets one character shorter.
TEST(UpdateMailerFiles, LongLinesAreCarriedWhole) {
  MailerBoard board;
  board.run.settings.UpdateAreasBbs = true;
  board.run.settings.UseWildMail3 = true;
  const std::string nodes(5000, 'N');
  const std::vector<std::string> source = {"HEADER " + nodes, "12 ECHO " + nodes, "; " + nodes, "P " + nodes};
  board.Write("WILDMAIL/AREAS.BBS", Crlf(source));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.Read("WILDMAIL/AREAS.BBS"), Crlf({"HEADER " + nodes, "3 ECHO " + nodes, "; " + nodes, "P " + nodes}));
  EXPECT_EQ(board.Read("WILDMAIL/AREAS.BKZ"), Crlf(source));
}

// Both files hold a 12 that a rewrite would act on, and a rewrite would leave a .BKZ beside the
// file, so the list of names is enough to notice one.
TEST(UpdateMailerFiles, NothingSwitchedOnTouchesNoFile) {
  MailerBoard board;
  board.Write("WILDMAIL/AREAS.BBS", Crlf({"HEADER", "12 X"}));
  board.Write("WILDMAIL/WM.CFG", Crlf({"NETMAIL 12"}));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.Files(), (std::vector<std::string>{"WILDMAIL/AREAS.BBS", "WILDMAIL/WM.CFG"}));
  EXPECT_EQ(board.front.steps_open, 0) << "the screen is not left as it was";
}

// A file with nothing but a header still goes through the rewrite and its renames. The window is
// checked as of the first rename, because the step has closed it again by the time RunStep
// returns. Using at(0) turns a missing rename into a test failure instead of an invalid read.
TEST(UpdateMailerFiles, RewriteIsShownUnderTheStepsTitle) {
  MailerBoard board;
  board.run.settings.UpdateAreasBbs = true;
  board.run.settings.UseWildMail3 = true;
  board.Write("WILDMAIL/AREAS.BBS", Crlf({"HEADER"}));
  board.RunStep(MailerFilesStep());
  ExpectShownWhenRenamed(board.files.renames.at(0), " Updating Mailer Files ", "Updating AREAS.BBS");
}

}  // namespace
}  // namespace talvorn::testing
