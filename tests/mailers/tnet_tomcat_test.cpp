/*
 * Runs the TNet! and TomCat! steps on small boards and checks the written files, their backups,
 * the renames, the status texts and the fatal messages. Numbers follow StandardConferences: 12
 * becomes 3, 13 becomes 12, 3 is deleted and 4 is cleared. In TNET.CFG a CONF line takes the four
 * lines after it along, while in TOMCAT.CFG each SHORTNAME line stands alone. An absent TNET.CFG
 * stops the run, but an absent TOMCAT.CFG is passed over.
 */
#include <gtest/gtest.h>

#include "mailer_fixture.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

TEST(UpdateTNetFiles, ConfBlocksRenumberedDroppedOrCarried) {
  struct Row {
    std::string what;
    std::vector<std::string> source;
    std::vector<std::string> written;
  };
  // Lies inside a renumbered block and must come through whole.
  const std::string long_line = "  ORIGIN " + std::string(5000, 'O');
  // In the first row, the CONF 12 under deleted conference 3 goes with that block. CONF 4
  // survives, though cleared, because it lies among the four lines carried after a CONF line that
  // is left as it is. 013 becomes 012, but the four-digit 0012 is dropped with its block. When the
  // file ends early, a renumbered block is filled up to four lines with empty ones; a carried
  // block is not.
  const std::vector<Row> rows = {
      {"blocks",
       {"; TNet! configuration", "  HUB 1:234/1", "CONF 12", "  AREA TWELVE", "", "  GROUP A", "\tFLAGS 1  ",
        "conf = 3", "  AREA DELETED", "CONF 12", "  x", "  y", "CONF=12", "Conf,ALL", "CONF 4", "  b", "  c",
        "  d", "  CONF  013  ; TAG", long_line, "  GROUP B", "  e", "  f", "CONF 0012", "1", "2", "3", "4",
        "; end"},
       {"; TNet! configuration", "  HUB 1:234/1", "CONF   3", "  AREA TWELVE", "", "  GROUP A", "\tFLAGS 1  ",
        "CONF=12", "Conf,ALL", "CONF 4", "  b", "  c", "  d", "  CONF  012  ; TAG", long_line, "  GROUP B",
        "  e", "  f", "; end"}},
      {"renumbered block cut short", {"x", "CONF 12", "  AREA"}, {"x", "CONF   3", "  AREA", "", "", ""}},
      {"dropped block cut short", {"x", "CONF 3", "  AREA"}, {"x"}},
      {"carried block cut short", {"x", "CONF ALL", "  AREA"}, {"x", "CONF ALL", "  AREA"}},
      {"CONF as the last line", {"CONF 013"}, {"CONF 012", "", "", "", ""}},
  };
  for (const Row& row : rows) {
    MailerBoard board;
    board.run.settings.UseTNet = true;
    board.Write("WC30/TNET.CFG", Crlf(row.source));

    board.RunStep(TNetFilesStep());

    EXPECT_EQ(board.Read("WC30/TNET.CFG"), Crlf(row.written)) << row.what;
    EXPECT_EQ(board.Read("WC30/TNET.BKZ"), Crlf(row.source)) << row.what;
    // The exact list also shows that no temporary is left behind. A new board for each row keeps
    // earlier backups out of it.
    EXPECT_EQ(board.Files(), (std::vector<std::string>{"WC30/TNET.BKZ", "WC30/TNET.CFG"})) << row.what;
  }
}

TEST(UpdateTNetFiles, SingleFileNamesAndWindow) {
  MailerBoard board;
  board.run.settings.UseTNet = true;
  board.Write("WC30/TNET.CFG", Crlf({"CONF 12"}));
  board.RunStep(TNetFilesStep());
  // Must stop the test on failure, as the lines below index both records: source to backup first,
  // then temporary to source.
  ASSERT_EQ(board.files.renames.size(), 2u);
  EXPECT_EQ(board.files.renames[0].from, "C:\\WC30\\tnet.cfg");
  EXPECT_EQ(board.files.renames[0].to, "C:\\WC30\\tnet.bkz");
  EXPECT_EQ(board.files.renames[1].from, "C:\\WC30\\tnet.$$$");
  EXPECT_EQ(board.files.renames[1].to, "C:\\WC30\\tnet.cfg");
  ExpectShownWhenRenamed(board.files.renames[0], " Updating TNet! Files ", "Updating TNET.CFG");
  EXPECT_EQ(board.front.steps_open, 0);
}

TEST(UpdateTNetFiles, ListFilesEachRewrittenOnce) {
  MailerBoard board;
  board.run.settings.UseTNetFile = true;
  board.run.settings.TNetListFile = "C:\\TNET.LST";
  const std::string first = Crlf({"CONF 12", "a", "b", "c", "d"});
  const std::string second = Crlf({"CONF 05", "a", "b", "c", "d"});
  board.Write("TNET/ONE.CFG", first);
  board.Write("TNET/TWO", second);
  // ONE.CFG is named twice, in different case. A second pass would read its new CONF 3 as old
  // conference 3, which is deleted, and drop the block. Blank and comment lines name no file, and
  // blanks around a path are ignored.
  board.Write("TNET.LST", Crlf({
                              "   ",
                              "; TNet! files",
                              "c:\\tnet\\one.cfg",
                              "",
                              "  C:/TNET/TWO  ",
                              "C:\\TNET\\ONE.CFG",
                          }));

  board.RunStep(TNetFilesStep());

  EXPECT_EQ(board.Read("TNET/ONE.CFG"), Crlf({"CONF   3", "a", "b", "c", "d"}));
  EXPECT_EQ(board.Read("TNET/ONE.BKZ"), first);
  // 05 has a leading zero, so the unchanged number 5 is written with three digits. TWO has no
  // extension, so its backup name is made by appending one.
  EXPECT_EQ(board.Read("TNET/TWO"), Crlf({"CONF 005", "a", "b", "c", "d"}));
  EXPECT_EQ(board.Read("TNET/TWO.BKZ"), second);
  EXPECT_EQ(board.StatusTexts(), (std::vector<std::string>{"Updating ONE.CFG", "Updating TWO"}));
  ASSERT_EQ(board.files.renames.size(), 4u);
  // The renames keep the case and slashes of the list's first spelling, while the new extension is
  // in lower case.
  EXPECT_EQ(board.files.renames[0].to, "c:\\tnet\\one.bkz");
  EXPECT_EQ(board.files.renames[1].from, "c:\\tnet\\one.$$$");
  EXPECT_EQ(board.files.renames[2].to, "C:/TNET/TWO.bkz");
  EXPECT_EQ(board.files.renames[3].from, "C:/TNET/TWO.$$$");
}

TEST(UpdateTNetFiles, NothingSwitchedOnTouchesNoFile) {
  MailerBoard board;
  board.Write("WC30/TNET.CFG", Crlf({"CONF 12"}));
  board.RunStep(TNetFilesStep());
  // A backup or temporary in this list would betray a rewrite; neither UseTNet nor UseTNetFile is
  // set here.
  EXPECT_EQ(board.Files(), std::vector<std::string>{"WC30/TNET.CFG"});
  EXPECT_EQ(board.front.steps_open, 0);
}

TEST(UpdateTNetFiles, OpenFailuresAreFatalAndNameTheFile) {
  struct Row {
    bool single;
    std::string list_line;  // for the list: the one file it names
    std::string message;
  };
  const Row rows[] = {
      {true, "", "Error opening: C:\\WC30\\TNET.CFG"},
      {false, "C:\\TNET\\MISSING.CFG", "Error opening: C:\\TNET\\MISSING.CFG"},
      {false, "", "Error opening: C:\\TNET.LST"},
  };
  for (const Row& row : rows) {
    MailerBoard board;
    board.run.settings.UseTNet = row.single;
    board.run.settings.UseTNetFile = !row.single;
    board.run.settings.TNetListFile = "C:\\TNET.LST";
    // An empty list_line leaves TNET.LST unwritten; in the third row that is the very file
    // reported.
    if (!row.list_line.empty()) board.Write("TNET.LST", Crlf({row.list_line}));
    EXPECT_FALSE(board.RunStep(TNetFilesStep())) << row.message;
    EXPECT_EQ(board.front.stopped, row.message);
  }
}

// The new number is written without padding: 12 becomes a bare 3, and the text around it is kept,
// trailing blanks included. The lines for 3, 4, the unknown 999 and the padded 012 go, whereas
// SHORTNAME=12 and SHORTNAME ALL stay as they are.
TEST(UpdateTomCatFile, ShortnameLinesRenumberedOrDropped) {
  MailerBoard board;
  const std::string long_line = "DESCRIPTION " + std::string(5000, 'D') + "  ";
  const std::vector<std::string> source = {
      "; TomCat! configuration  ",
      "  SYSTEM Sample",
      "",
      "SHORTNAME 12 TWELVE",
      "shortname = 13,THIRTEEN",
      "ShortName =12   TWELVE ; by the sysop",
      "SHORTNAME 012 PADDED",
      "SHORTNAME 3 DELETED",
      "SHORTNAME 4 CLEARED",
      "SHORTNAME 999 UNKNOWN",
      "SHORTNAME=12",
      "SHORTNAME ALL",
      "   SHORTNAME 0 ZERO   ",
      long_line,
      "SHORTNAME 15 " + std::string(5000, 'T'),
  };
  board.Write("WC30/TOMCAT.CFG", Crlf(source));

  board.RunStep(TomCatFileStep());

  EXPECT_EQ(board.Read("WC30/TOMCAT.CFG"), Crlf({
                                               "; TomCat! configuration  ",
                                               "  SYSTEM Sample",
                                               "",
                                               "SHORTNAME 3 TWELVE",
                                               "shortname = 12,THIRTEEN",
                                               "ShortName =3   TWELVE ; by the sysop",
                                               "SHORTNAME=12",
                                               "SHORTNAME ALL",
                                               "   SHORTNAME 0 ZERO   ",
                                               long_line,
                                               "SHORTNAME 14 " + std::string(5000, 'T'),
                                           }));
  EXPECT_EQ(board.Read("WC30/TOMCAT.BKZ"), Crlf(source));
  EXPECT_EQ(board.Files(), (std::vector<std::string>{"WC30/TOMCAT.BKZ", "WC30/TOMCAT.CFG"}));
  ASSERT_EQ(board.files.renames.size(), 2u);
  EXPECT_EQ(board.files.renames[0].from, "C:\\WC30\\tomcat.cfg");
  EXPECT_EQ(board.files.renames[0].to, "C:\\WC30\\tomcat.bkz");
  EXPECT_EQ(board.files.renames[1].from, "C:\\WC30\\tomcat.$$$");
  ExpectShownWhenRenamed(board.files.renames[0], " Updating TomCat! File ", "Updating TOMCAT.CFG");
  EXPECT_EQ(board.front.steps_open, 0);
}

TEST(UpdateTomCatFile, AbsentFileIsNoError) {
  MailerBoard board;
  std::filesystem::create_directories(board.Host("WC30/TOMCAT.CFG"));  // a directory is no file
  board.RunStep(TomCatFileStep());
  // Files lists regular files only, so the directory does not count, and an empty list means
  // nothing was written.
  EXPECT_EQ(board.Files(), std::vector<std::string>{});
  EXPECT_TRUE(board.front.reports.empty());
  EXPECT_EQ(board.front.steps_open, 0) << "the screen is not left as it was";
}

TEST(UpdateTomCatFile, TemporaryThatCannotBeCreatedIsFatal) {
  MailerBoard board;
  const std::string source = Crlf({"SHORTNAME 12 X"});
  board.Write("WC30/TOMCAT.CFG", source);
  board.Write("WC30/TOMCAT.$$$", "");
  // Replaces all permission bits and leaves none for writing, so the existing temporary cannot be
  // opened for output.
  std::filesystem::permissions(board.Host("WC30/TOMCAT.$$$"), std::filesystem::perms::owner_read);
  EXPECT_FALSE(board.RunStep(TomCatFileStep()));
  EXPECT_EQ(board.front.stopped, "Error opening: C:\\WC30\\TOMCAT.$$$");
  // An unchanged source and no backup show that the temporary has to be opened before the source
  // is renamed.
  EXPECT_EQ(board.Read("WC30/TOMCAT.CFG"), source);
  EXPECT_FALSE(board.Exists("WC30/TOMCAT.BKZ"));
}

}  // namespace
}  // namespace talvorn::testing
