/*
 * Runs ActionLogStep on a board in a temporary directory and compares TALVORN.LOG, byte for byte,
 * with a report built here. LogBoard supplies ten conferences with logging switched on; a test
 * marks entries as deleted, cleared or tagged, runs the step, then reads the log and the messages
 * the front end received. New numbers follow from list order once deleted entries are left out.
 * The later tests make the log impossible to open or to extend, and expect one message, no
 * exception and untouched contents.
 */
#include "bbsfiles/action_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "confdesc_fixture.h"
#include "support/fault_files.h"

namespace talvorn::testing {
namespace {

// Stands in a block that has no entries, so no heading is left without a line.
const char* const kNone = " *  None processed!";

// The new number comes first, in the arguments as in the text: Moved(4, 5) says that old
// conference 5 is now 4.
std::string Moved(int new_number, int old_number) {
  return "  -  New Conf: " + std::to_string(new_number) +
         "  |  Old Conf: " + std::to_string(old_number);
}

// One report as the log must hold it, lines ended by CR LF.
std::string Report(std::vector<std::string> deletions, std::vector<std::string> clearings,
                   std::vector<std::string> changes) {
  // The date is fixed, so the board's run has to supply the same one for the texts to match.
  std::vector<std::string> lines = {std::string(78, '-'), kBanner, "Date: 12/16/2026", "",
                                    "Deletions:",         ""};
  // Adds the placeholder to an empty list; Report takes its lists by value, so the caller's stay
  // as they were.
  const auto block = [&lines](std::vector<std::string>& items) {
    if (items.empty()) items.push_back(kNone);
    lines.insert(lines.end(), items.begin(), items.end());
  };
  block(deletions);
  lines.insert(lines.end(), {"", "Clearings:", ""});
  block(clearings);
  lines.insert(lines.end(), {"", "Changes:", ""});
  block(changes);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The member order matters: bbs is built from temp's path, so temp has to be declared first, and
// it is destroyed last.
struct LogBoard {
  LogBoard() : bbs(temp.path()) {
    std::filesystem::create_directories(bbs.run.program_path.parent_path());
    bbs.run.conferences = MakeList(10);
    bbs.run.settings.LogActions = true;
  }
  std::filesystem::path log() const { return bbs.run.program_path.parent_path() / "TALVORN.LOG"; }
  std::string log_name() const { return log().string(); }
  // Finds an entry by its old number, which stays valid after the list is reordered. The number
  // has to be in the list, as the search result is dereferenced unchecked.
  ConferenceEntry& Entry(int old_number) {
    return *std::find_if(
        bbs.run.conferences.begin(), bbs.run.conferences.end(),
        [&](const ConferenceEntry& entry) { return entry.OldNumber == old_number; });
  }

  TempDir temp;
  BbsRun bbs;
};

TEST(WriteActionLog, WorkedExampleCreatesTheLog) {
  LogBoard board;
  board.Entry(4).Deleted = true;
  board.bbs.RunStep(ActionLogStep());

  // With 4 gone, 5 to 9 each move down by one; 0 to 3 keep their numbers and are not listed.
  const std::string expected =
      Report({"Conference: 4 DELETED!"}, {},
             {Moved(4, 5), Moved(5, 6), Moved(6, 7), Moved(7, 8), Moved(8, 9)});
  EXPECT_EQ(ReadText(board.log()), expected);
  EXPECT_TRUE(board.bbs.front.reports.empty());
  EXPECT_EQ(board.bbs.front.steps_open, 0);
}

// One board's marks and the three blocks expected from them, each line written out in full.
struct LogCase {
  const char* name;
  std::vector<int> order;  // old numbers in list order; empty: unchanged
  std::vector<int> deleted;
  std::vector<int> cleared;
  std::vector<int> tagged;
  std::vector<std::string> deletions, clearings, changes;
};

TEST(WriteActionLog, Blocks) {
  // Tags alone log nothing. A cleared conference is named by its new number, and if that changed,
  // its move stands under Clearings and not under Changes: with 2 deleted, old 5 is logged as 4.
  // In the last case 0 and 9 drop out of the order 2, 0, 1, 9, 3 and so on, so 2 becomes 0, 1
  // stays 1 and 3 becomes 2.
  const std::vector<LogCase> cases = {
      {"only tags", {}, {}, {}, {1, 5}, {}, {}, {}},
      {"cleared keeping its number", {}, {}, {3}, {}, {}, {" Conference: 3  CLEARED!"}, {}},
      {"cleared behind a deleted one",
       {},
       {2},
       {5},
       {},
       {"Conference: 2 DELETED!"},
       {" Conference: 4  CLEARED!", Moved(4, 5)},
       {Moved(2, 3), Moved(3, 4), Moved(5, 6), Moved(6, 7), Moved(7, 8), Moved(8, 9)}},
      {"moved, deletions in list order",
       {2, 0, 1, 9, 3, 4, 5, 6, 7, 8},
       {9, 0},
       {},
       {},
       {"Conference: 0 DELETED!", "Conference: 9 DELETED!"},
       {},
       {Moved(0, 2), Moved(2, 3), Moved(3, 4), Moved(4, 5), Moved(5, 6), Moved(6, 7), Moved(7, 8)}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogBoard board;
    if (!c.order.empty()) {
      ConferenceList reordered;
      // Entries are copied from the list still in place, so it is replaced only when the new one
      // is complete; the marks are set afterwards, on the new list.
      for (int old_number : c.order) reordered.push_back(board.Entry(old_number));
      board.bbs.run.conferences = reordered;
    }
    for (int n : c.deleted) board.Entry(n).Deleted = true;
    for (int n : c.cleared) board.Entry(n).Cleared = true;
    for (int n : c.tagged) board.Entry(n).Tagged = true;
    board.bbs.RunStep(ActionLogStep());
    EXPECT_EQ(ReadText(board.log()), Report(c.deletions, c.clearings, c.changes));
  }
}

TEST(WriteActionLog, AppendsBehindEarlierReports) {
  LogBoard board;
  // The old log ends in 0x1A, the DOS end-of-file mark. It has to go before the first report is
  // added, or text would follow the mark; the second run then adds its report directly behind.
  WriteText(board.log(), "earlier report\r\n\x1A");
  board.bbs.RunStep(ActionLogStep());
  board.bbs.RunStep(ActionLogStep());
  const std::string report = Report({}, {}, {});
  EXPECT_EQ(ReadText(board.log()), "earlier report\r\n" + report + report);
}

// A log that cannot be written is reported without ending the run: every board file has
// been rewritten by then.
TEST(WriteActionLog, UnwritableLogIsANonFatalError) {
  struct Case {
    const char* name;
    void (*block)(const std::filesystem::path& log);
  };
  // Each case puts a different obstacle at the log's path before the step runs.
  const Case cases[] = {
      {"read-only log",
       [](const std::filesystem::path& log) {
         WriteText(log, "kept\r\n");
         std::filesystem::permissions(log,
                                      std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
       }},
      {"a directory in its place",
       [](const std::filesystem::path& log) { std::filesystem::create_directory(log); }},
      // Never appended to through a link, whoever planted it.
      {"a link to a file elsewhere",
       [](const std::filesystem::path& log) {
         WriteText(log.parent_path() / "ELSEWHERE", "kept\r\n");
         std::filesystem::create_symlink(log.parent_path() / "ELSEWHERE", log);
       }},
      {"a link leading nowhere",
       [](const std::filesystem::path& log) { std::filesystem::create_symlink(log.parent_path() / "MADE", log); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogBoard board;
    c.block(board.log());
    board.Entry(4).Deleted = true;
    EXPECT_NO_THROW(board.bbs.RunStep(ActionLogStep()));
    // The message is the same for every obstacle and names the log's full path.
    EXPECT_THAT(board.bbs.front.reports, ::testing::ElementsAre("Error opening: " + board.log_name()));
    EXPECT_EQ(board.bbs.front.steps_open, 0);
    // This test follows links, so for the link to ELSEWHERE it is the target's text that is
    // compared; the directory and the dangling link are passed over.
    if (std::filesystem::is_regular_file(board.log())) {
      EXPECT_EQ(ReadText(board.log()), "kept\r\n");
    }
    // Opening the dangling link for writing would have created its target.
    EXPECT_FALSE(std::filesystem::exists(board.log().parent_path() / "MADE"));
  }
}

// The log opens but every write fails (a full disk): the process's file-size limit lets
// TALVORN.ERR's report through and stops the log's lines.
TEST(WriteActionLog, FailingWriteIsANonFatalError) {
  LogBoard board;
  // The log is already longer than the 4096-byte limit below, so anything appended lies beyond it,
  // while a short new file still fits.
  const std::string earlier(8192, 'e');
  WriteText(board.log(), earlier);
  {
    // The inner block ends the limit's lifetime before the results are checked.
    const FileSizeLimit limit(4096);
    EXPECT_NO_THROW(board.bbs.RunStep(ActionLogStep()));
  }
  EXPECT_THAT(board.bbs.front.reports, ::testing::ElementsAre("Error opening: " + board.log_name()));
  // No part of the failed report may stay behind the earlier text.
  EXPECT_EQ(ReadText(board.log()), earlier);
  EXPECT_EQ(board.bbs.front.steps_open, 0);
}

}  // namespace
}  // namespace talvorn::testing
