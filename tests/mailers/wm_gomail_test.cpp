/*
 * Runs the step that updates the mail programs' files after conferences are renumbered, and
 * compares the results byte for byte. Each case gets a fresh board: its settings choose which
 * files are touched, the step runs once, and the board's files, recorded renames, status texts and
 * reports are examined afterwards. On this board 12 becomes 3, 13 becomes 12, 15 becomes 14, and 3
 * and 4 are gone. An update is written under a .$$$ name, then the old file is renamed to .BKZ and
 * the new one takes its place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "mailer_fixture.h"
#include "mailers/gomail_layout.h"
#include "mailers/mailer_files.h"
#include "platform/bytes.h"
#include "platform/failure.h"
#include "sample_board.h"

namespace talvorn::testing {
namespace {

// Only NETMAIL in capitals followed by a number is acted on. A number that lives on is replaced
// and the line indented by two spaces: 12 gives 3, and 013 gives 012 with its leading zero. Lines
// for 3 and 4, which are gone, get "; " in front, and so does 0012 although its value is 12. Lower
// case, ALL and lines already commented out keep their wording.
TEST(UpdateMailerFiles, WmCfgNetmailLinesRenumberedOrCommentedOut) {
  MailerBoard board;
  board.run.settings.UseWildMail = true;
  // Blanks at both ends of some lines show that the output is trimmed, and the 5000 letters show
  // that a long line is neither cut nor split.
  const std::vector<std::string> source = {
      "; WildMail configuration  ",
      "  SYSOP Sample Sysop",
      "NETMAIL 12",
      "   NETMAIL 013   ",
      "NETMAIL 3",
      "NETMAIL 4 ; cleared",
      "; NETMAIL 12",
      "netmail 12",
      "NETMAIL ALL",
      "",
      "NETMAIL 0012",
      "LOGFILE C:\\WILDMAIL\\WM.LOG " + std::string(5000, 'L'),
  };
  board.Write("WILDMAIL/WM.CFG", Crlf(source));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.Read("WILDMAIL/WM.CFG"), Crlf({
                                               "; WildMail configuration",
                                               "SYSOP Sample Sysop",
                                               "  NETMAIL 3",
                                               "  NETMAIL 012",
                                               "; NETMAIL 3",
                                               "; NETMAIL 4 ; cleared",
                                               "; NETMAIL 12",
                                               "netmail 12",
                                               "NETMAIL ALL",
                                               "",
                                               "; NETMAIL 0012",
                                               "LOGFILE C:\\WILDMAIL\\WM.LOG " + std::string(5000, 'L'),
                                           }));
  // The backup is the old file itself, so it still has the blanks that the new file lost.
  EXPECT_EQ(board.Read("WILDMAIL/WM.BKZ"), Crlf(source));
  // The list is exact, so a WM.$$$ left behind would fail here.
  EXPECT_EQ(board.Files(), (std::vector<std::string>{"WILDMAIL/WM.BKZ", "WILDMAIL/WM.CFG"}));
  EXPECT_EQ(board.StatusTexts(), std::vector<std::string>{"Updating WM.CFG"});
  // The order matters: the old file has to leave its name before the .$$$ file can take it. Names
  // are recorded as the step passed them, in lower case, while the board lists them in upper case.
  EXPECT_EQ(board.files.renames.at(0).from, "C:\\WILDMAIL\\wm.cfg");
  EXPECT_EQ(board.files.renames.at(0).to, "C:\\WILDMAIL\\wm.bkz");
  EXPECT_EQ(board.files.renames.at(1).from, "C:\\WILDMAIL\\wm.$$$");
}

// A record whose every byte differs from its neighbours, so a lost or moved byte shows.
std::vector<uint8_t> GoMailRecord(uint16_t conference) {
  std::vector<uint8_t> record(gomail::kRecordSize);
  // The cast keeps the low byte: byte 36 is 255 and byte 37 would be 262, so it is 6. As 7 is odd,
  // the pattern repeats only after 256 bytes.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7 + 3);
  // Written after the pattern, which it overwrites. Two records made for different conferences
  // therefore differ only in this number, and a call with the new number serves as the expected
  // file.
  PutU16(record, gomail::kConferenceOffset, conference);
  return record;
}

TEST(UpdateMailerFiles, GoMailConferenceRenumberedEveryOtherByteKept) {
  struct Row {
    uint16_t old_number;
    uint16_t new_number;
  };
  // 13 becomes 12 and 12 becomes 3, so a number looked up twice would turn 13 into 3 and fail.
  for (const Row row : {Row{12, 3}, Row{13, 12}, Row{0, 0}, Row{15, 14}}) {
    MailerBoard board;
    board.run.settings.UseGoMail = true;
    const std::vector<uint8_t> source = GoMailRecord(row.old_number);
    sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), source);

    board.RunStep(MailerFilesStep());

    EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.DAT")), GoMailRecord(row.new_number)) << row.old_number;
    EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.BKZ")), source);
    EXPECT_EQ(board.Files(), (std::vector<std::string>{"GOMAIL/GOMAIL.BKZ", "GOMAIL/GOMAIL.DAT"}));
    EXPECT_EQ(board.StatusTexts(), std::vector<std::string>{"Updating GOMAIL.DAT"});
    // A conference that is gone also ends up as 0, so for the row 0 to 0 the lack of a report is
    // what tells the two apart.
    EXPECT_TRUE(board.front.reports.empty());
  }
}

TEST(UpdateMailerFiles, GoMailConferenceGoneBecomesZeroAndIsReported) {
  // 60000 does not fit a signed 16-bit number, where it would read as -5536; the report must show
  // it as 60000.
  for (const uint16_t old_number : {uint16_t{3}, uint16_t{4}, uint16_t{999}, uint16_t{60000}}) {
    MailerBoard board;
    board.run.settings.UseGoMail = true;
    const std::vector<uint8_t> source = GoMailRecord(old_number);
    sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), source);

    board.RunStep(MailerFilesStep());  // not fatal

    EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.DAT")), GoMailRecord(0)) << old_number;
    EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.BKZ")), source);
    using ::testing::HasSubstr;
    // The blanks around the number keep 3 from matching inside a longer number. Contains allows
    // other reports beside this one.
    EXPECT_THAT(board.front.reports, ::testing::Contains(::testing::AllOf(
                                         HasSubstr("C:\\GOMAIL\\GOMAIL.DAT"), HasSubstr(" " + std::to_string(old_number) + " "))));
  }
}

// Only the first record holds a number to convert. The second keeps its 13, which would have
// become 12 in the first, and the ten bytes at the end, too few for a record, are copied too.
TEST(UpdateMailerFiles, GoMailBytesAfterTheFirstRecordAreCarried) {
  MailerBoard board;
  board.run.settings.UseGoMail = true;
  std::vector<uint8_t> source = GoMailRecord(12);
  const std::vector<uint8_t> second = GoMailRecord(13);
  source.insert(source.end(), second.begin(), second.end());
  for (int i = 0; i < 10; ++i) source.push_back(static_cast<uint8_t>(0xA0 + i));
  sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), source);

  board.RunStep(MailerFilesStep());

  // Built from the source rather than from new records, so one changed field is the whole
  // permitted difference.
  std::vector<uint8_t> expected = source;
  PutU16(expected, gomail::kConferenceOffset, 3);
  EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.DAT")), expected);
  EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.BKZ")), source);
}

// A short file is a read error thrown out of RunStep, not a fatal report as for a file that cannot
// be opened. The sizes cover an empty file, a partial one and one a single byte short.
TEST(UpdateMailerFiles, GoMailShorterThanOneRecordFailsBeforeReplacing) {
  for (const size_t size : {size_t{0}, size_t{100}, gomail::kRecordSize - 1}) {
    MailerBoard board;
    board.run.settings.UseGoMail = true;
    const std::vector<uint8_t> source(size, 0x5A);
    sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), source);
    try {
      board.RunStep(MailerFilesStep());
      // Reached only if nothing was thrown; the checks below still run and show what happened to
      // the file.
      ADD_FAILURE() << "no failure for " << size << " bytes";
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.code, kDiskReadError);
    }
    EXPECT_EQ(sample::ReadBytes(board.Host("GOMAIL/GOMAIL.DAT")), source);
    EXPECT_FALSE(board.Exists("GOMAIL/GOMAIL.BKZ"));
    // No rename was even tried, so the old file never left its name.
    EXPECT_TRUE(board.files.renames.empty());
  }
}

TEST(UpdateMailerFiles, AreasThenWmCfgThenGoMailInOneWindow) {
  MailerBoard board;
  Settings& settings = board.run.settings;
  settings.UpdateAreasBbs = true;
  settings.UseWildMail = true;
  settings.UseGoMail = true;
  board.Write("WILDMAIL/AREAS.BBS", Crlf({"HEADER", "12 X"}));
  board.Write("WILDMAIL/WM.CFG", Crlf({"NETMAIL 12"}));
  sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), GoMailRecord(12));

  board.RunStep(MailerFilesStep());

  EXPECT_EQ(board.StatusTexts(),
            (std::vector<std::string>{"Updating AREAS.BBS", "Updating WM.CFG", "Updating GOMAIL.DAT"}));
  // Each updated file takes two renames, so 0 and 1 belong to AREAS.BBS, 2 and 3 to WM.CFG, and 4
  // is GOMAIL.DAT going to its backup. The status must already name that file by then.
  ExpectShownWhenRenamed(board.files.renames.at(4), " Updating Mailer Files ", "Updating GOMAIL.DAT");
  // One window serves all three files and has to be closed once at the end.
  EXPECT_EQ(board.front.steps_open, 0);
}

// Every file that cannot be opened or created ends the run with a fatal report naming it,
// before the file it belongs to is replaced.
TEST(UpdateMailerFiles, OpenFailuresAreFatalAndNameTheFile) {
  struct Row {
    std::string what;
    // Prepares settings and files on a new board before the step runs.
    std::function<void(MailerBoard&)> set_up;
    std::string message;
    std::string kept;  // a file that must be unchanged afterwards
  };
  // Captured by reference in a row below, so it has to outlive the loop that calls the rows.
  const std::string areas = Crlf({"HEADER", "12 X"});
  const std::vector<Row> rows = {
      {"AREAS.BBS missing",
       [](MailerBoard& board) {
         board.run.settings.UpdateAreasBbs = true;
         board.run.settings.UseWildMail3 = true;
       },
       "Error opening: C:\\WILDMAIL\\AREAS.BBS", ""},
      {"AREAS.$$$ read-only",
       [&](MailerBoard& board) {
         board.run.settings.UpdateAreasBbs = true;
         board.run.settings.UseWildMail3 = true;
         board.Write("WILDMAIL/AREAS.BBS", areas);
         board.Write("WILDMAIL/AREAS.$$$", "");
         // The working file already exists and may not be written, so creating it fails while
         // AREAS.BBS itself is still readable.
         std::filesystem::permissions(board.Host("WILDMAIL/AREAS.$$$"), std::filesystem::perms::owner_read);
       },
       "Error opening: C:\\WILDMAIL\\AREAS.$$$", "WILDMAIL/AREAS.BBS"},
      {"area list missing",
       [](MailerBoard& board) {
         board.run.settings.UseAreasFile = true;
         // GOMAIL.DAT is missing here as well, so the expected message also shows that the area
         // list is opened first.
         board.run.settings.UseGoMail = true;
         board.run.settings.AreasListFile = "C:\\AREAS.LST";
       },
       "Error opening: C:\\AREAS.LST", ""},
      {"listed file missing",
       [](MailerBoard& board) {
         board.run.settings.UseAreasFile = true;
         board.run.settings.UseWildMail3 = true;
         board.run.settings.AreasListFile = "C:\\AREAS.LST";
         board.Write("AREAS.LST", Crlf({"C:\\FD\\MISSING.BBS"}));
       },
       "Error opening: C:\\FD\\MISSING.BBS", ""},
      {"two listed files sharing a backup name",
       [](MailerBoard& board) {
         board.run.settings.UseAreasFile = true;
         board.run.settings.UseWildMail3 = true;
         board.run.settings.AreasListFile = "C:\\AREAS.LST";
         board.Write("WILDMAIL/ECHO.BBS", Crlf({"header", "12 ECHO"}));
         board.Write("WILDMAIL/ECHO.ARE", Crlf({"header", "12 ECHO"}));
         // Both names turn into ECHO.BKZ once the extension is replaced, so the second backup
         // would collide with the first. The clash has to be found before ECHO.BBS is replaced.
         board.Write("AREAS.LST", Crlf({"C:\\WILDMAIL\\ECHO.BBS", "C:\\WILDMAIL\\ECHO.ARE"}));
       },
       "Cannot update C:\\WILDMAIL\\ECHO.ARE: it shares the backup name C:\\WILDMAIL\\ECHO.BKZ with "
       "C:\\WILDMAIL\\ECHO.BBS",
       "WILDMAIL/ECHO.BBS"},
      {"WM.CFG missing", [](MailerBoard& board) { board.run.settings.UseWildMail = true; },
       "Error opening: C:\\WILDMAIL\\WM.CFG", ""},
      {"WM.$$$ read-only",
       [](MailerBoard& board) {
         board.run.settings.UseWildMail = true;
         board.Write("WILDMAIL/WM.CFG", Crlf({"NETMAIL 12"}));
         board.Write("WILDMAIL/WM.$$$", "");
         std::filesystem::permissions(board.Host("WILDMAIL/WM.$$$"), std::filesystem::perms::owner_read);
       },
       "Error opening: C:\\WILDMAIL\\WM.$$$", "WILDMAIL/WM.CFG"},
      {"GOMAIL.DAT missing", [](MailerBoard& board) { board.run.settings.UseGoMail = true; },
       "Error opening: C:\\GOMAIL\\GOMAIL.DAT", ""},
      {"GOMAIL.$$$ read-only",
       [](MailerBoard& board) {
         board.run.settings.UseGoMail = true;
         sample::WriteBytes(board.Host("GOMAIL/GOMAIL.DAT"), GoMailRecord(12));
         board.Write("GOMAIL/GOMAIL.$$$", "");
         std::filesystem::permissions(board.Host("GOMAIL/GOMAIL.$$$"), std::filesystem::perms::owner_read);
       },
       "Error opening: C:\\GOMAIL\\GOMAIL.$$$", "GOMAIL/GOMAIL.DAT"},
  };
  for (const Row& row : rows) {
    MailerBoard board;
    row.set_up(board);
    // Read after set_up, which writes the file, and before the step, which must not change it.
    // Rows with no file to keep leave the name empty.
    const std::string kept_before = row.kept.empty() ? "" : board.Read(row.kept);
    // RunStep returns false when the step ends in a fatal report.
    EXPECT_FALSE(board.RunStep(MailerFilesStep())) << row.what << ": no fatal report";
    // Exactly one report is allowed, so a second message after the fatal one fails too.
    EXPECT_THAT(board.front.reports, ::testing::ElementsAre(row.message)) << row.what;
    EXPECT_EQ(board.front.stopped, row.message) << row.what;
    EXPECT_TRUE(board.files.renames.empty()) << row.what;
    if (!row.kept.empty()) {
      EXPECT_EQ(board.Read(row.kept), kept_before) << row.what;
    }
  }
}

}  // namespace
}  // namespace talvorn::testing
