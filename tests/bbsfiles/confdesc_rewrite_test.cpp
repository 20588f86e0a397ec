/*
 * Runs the CONFDESC.DAT rewrite step against small files on a temporary board and compares the
 * result byte for byte. Each table case becomes a conference list through ListFor, the step runs
 * on that list, and Expected builds the wanted file from the same list and the old records. The
 * other tests build or read their lists directly and look at single rules: the cleared name, the
 * stored number, the backup and the progress window. Failures come in two forms. A file that
 * cannot be opened makes RunStep return false with a report, while a missing record throws
 * UnexpectedFailure.
 */
#include "bbsfiles/confdesc_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "confdesc_fixture.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

// The case table below is written for this count: "delete last" names 7 and "delete all" names 0
// to 7, so they must change together.
constexpr int kCount = 8;
// 24 characters, one fewer than the name field holds, so a cleared record keeps one old byte at
// the end of the field.
const std::string kClearedName = "Cleared by Talvorn v3.0!";

bool Contains(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// All three lists hold old numbers. A non-empty order must also name the deleted conferences,
// since ListFor makes entries from the order alone and a deleted number missing there would never
// reach the step.
struct RewriteCase {
  const char* name;
  std::vector<int> order;  // old numbers in list order; empty: file order
  std::vector<int> deleted;
  std::vector<int> cleared;
};

// Fills in 0 to count - 1 when the case gives no order; with an order of its own the count is
// ignored. Marks are looked up by old number, so they stay with their conference wherever the
// order puts it.
ConferenceList ListFor(const RewriteCase& c, int count = kCount) {
  std::vector<int> order = c.order;
  if (order.empty()) {
    order.resize(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
  }
  ConferenceList list;
  for (int old_number : order) {
    ConferenceEntry entry;
    entry.Name = "Conf " + std::to_string(old_number);
    entry.OldNumber = static_cast<uint16_t>(old_number);
    entry.Deleted = Contains(c.deleted, old_number);
    entry.Cleared = Contains(c.cleared, old_number);
    list.push_back(entry);
  }
  return list;
}

// What the new file must hold: the surviving records in list order, each the old record
// with its Number set to its new index and, when cleared, the marker name written over
// the start of the name field.
std::vector<uint8_t> Expected(const std::vector<Record>& old_records, const ConferenceList& list) {
  std::vector<uint8_t> bytes;
  int index = 0;
  for (const ConferenceEntry& entry : list) {
    if (entry.Deleted) continue;
    // Starting from a copy of the old record means a byte the step loses or shifts shows up as a
    // difference.
    Record record = old_records[entry.OldNumber];
    record[590] = static_cast<uint8_t>(index);
    // The high byte can be fixed at 0 because the longest list used here has 150 entries, so a new
    // index fits in the low byte.
    record[591] = 0;
    if (entry.Cleared) {
      record[0] = static_cast<uint8_t>(kClearedName.size());
      std::copy(kClearedName.begin(), kClearedName.end(), record.begin() + 1);
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
    // Only surviving records advance the index. With 3 deleted from file order, old 4 is written
    // with number 3.
    ++index;
  }
  return bytes;
}

// Each case gets a fresh board, so no backup or temporary file carries over. In the last case the
// order 7, 0, 1, 2, 3, 4, 5, 6 with 3 deleted and 7 cleared gives old 7 as record 0 under the
// marker name, old 0, 1 and 2 as records 1 to 3, and 4, 5 and 6 at their old places: seven
// records, 4200 bytes.
TEST(RewriteConfDesc, WritesTheNewOrderAndKeepsTheOldFileAsBackup) {
  const std::vector<RewriteCase> cases = {
      {"nothing marked", {}, {}, {}},
      {"delete first", {}, {0}, {}},
      {"delete middle", {}, {3}, {}},
      {"delete last", {}, {7}, {}},
      {"delete all", {}, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {"clear", {}, {}, {2}},
      {"cleared behind deleted", {}, {1}, {4}},
      {"moves", {0, 5, 6, 1, 2, 3, 4, 7}, {}, {}},
      {"moves, deletes and clears", {7, 0, 1, 2, 3, 4, 5, 6}, {3}, {7}},
  };
  const std::vector<Record> records = MakeConfRecords(kCount);
  const std::vector<uint8_t> original = Join(records);
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfBoard board;
    board.WriteConfDesc(original);
    board.bbs.run.conferences = ListFor(c);

    board.bbs.RunStep(ConfDescRewriteStep());

    const std::vector<uint8_t> written = board.ReadConfDesc();
    EXPECT_EQ(written, Expected(records, board.bbs.run.conferences));
    // Checked apart from the content, so that the size does not rest on Expected alone; a cleared
    // conference still counts as a record.
    EXPECT_EQ(written.size(), (kCount - c.deleted.size()) * confdesc::kRecordSize);
    EXPECT_EQ(sample::ReadBytes(board.backup()), original);
    EXPECT_FALSE(std::filesystem::exists(board.temp_file()));
    EXPECT_EQ(PlanFor(board.bbs.run)->any_deleted(), !c.deleted.empty());
    EXPECT_EQ(board.bbs.front.steps_open, 0);
    // The fixture numbers its records by index, so with nothing marked the rewrite must reproduce
    // the file exactly. This also checks Expected itself.
    if (c.order.empty() && c.deleted.empty() && c.cleared.empty()) {
      EXPECT_EQ(written, original);
    }
  }
}

// A file of many records, taken in orders that jump between its start, middle and end,
// and records the file does not hold, near its end or just past it.
TEST(RewriteConfDesc, LongFilesInAnyOrder) {
  constexpr int kLong = 150;
  std::vector<int> reversed(kLong);
  // Filling through reverse iterators puts 0 in the last element, so the vector reads 149 down to
  // 0.
  std::iota(reversed.rbegin(), reversed.rend(), 0);
  std::vector<int> alternating;
  // Gives 0, 149, 1, 148 and so on to 74, 75, so nearly every read lands far from the one before.
  for (int i = 0; i < kLong / 2; ++i) {
    alternating.push_back(i);
    alternating.push_back(kLong - 1 - i);
  }
  const std::vector<RewriteCase> cases = {
      {"file order", {}, {70}, {3}},
      {"reversed", reversed, {0, 64, 149}, {63, 128}},
      {"alternating ends", alternating, {}, {100}},
  };
  const std::vector<Record> records = MakeConfRecords(kLong);
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfBoard board;
    board.WriteConfDesc(Join(records));
    board.bbs.run.conferences = ListFor(c, kLong);
    board.bbs.RunStep(ConfDescRewriteStep());
    EXPECT_EQ(board.ReadConfDesc(), Expected(records, board.bbs.run.conferences));
  }

  // The list runs from 0 to file_records, so its last entry asks for record 128 or 140, the first
  // index past the end. All earlier records can be read, which means the failure comes late, and
  // the old file must still be whole.
  for (const int file_records : {128, 140}) {
    SCOPED_TRACE(file_records);
    ConfBoard board;
    const std::vector<uint8_t> original = Join(MakeConfRecords(file_records));
    board.WriteConfDesc(original);
    board.bbs.run.conferences = ListFor({"one too many", {}, {}, {}}, file_records + 1);
    try {
      board.bbs.RunStep(ConfDescRewriteStep());
      FAIL() << "a missing record was not noticed";
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.code, kDiskReadError);
    }
    EXPECT_EQ(board.ReadConfDesc(), original);
  }
}

// The name field is a length byte and 25 characters, offsets 0 to 25. The marker takes offsets 0
// to 24, and everything from offset 25 on must come from the old record.
TEST(RewriteConfDesc, ClearedNameKeepsTheRestOfItsField) {
  const std::vector<Record> records = MakeConfRecords(3);
  ConfBoard board;
  board.WriteConfDesc(Join(records));
  board.bbs.run.conferences = MakeList(3);
  std::next(board.bbs.run.conferences.begin())->Cleared = true;

  board.bbs.RunStep(ConfDescRewriteStep());

  const std::vector<uint8_t> written = board.ReadConfDesc();
  const size_t at = confdesc::kRecordSize;  // record 1: same place, same number
  EXPECT_EQ(written[at], 24);
  EXPECT_EQ(std::string(written.begin() + at + 1, written.begin() + at + 25), kClearedName);
  EXPECT_EQ(written[at + 25], records[1][25]);  // the field's last byte is carried
  EXPECT_TRUE(
      std::equal(written.begin() + at + 26, written.begin() + at + 600, records[1].begin() + 26));
}

// The stored number is set to 9 while the record sits at index 2. The list takes its numbers from
// the position, so the step finds the right record and writes 2 back.
TEST(RewriteConfDesc, DamagedNumberIsRewrittenFromTheIndex) {
  std::vector<Record> records = MakeConfRecords(4);
  records[2][590] = 9;
  ConfBoard board;
  board.WriteConfDesc(Join(records));
  ReadConferenceList(board.bbs.run, board.bbs.front);

  board.bbs.RunStep(ConfDescRewriteStep());

  records[2][590] = 2;
  EXPECT_EQ(board.ReadConfDesc(), Join(records));
}

TEST(RewriteConfDesc, BackupHoldsTheFileAsItWasBeforeTheLatestRun) {
  ConfBoard board;
  board.WriteConfDesc(Join(MakeConfRecords(5)));
  ReadConferenceList(board.bbs.run, board.bbs.front);
  board.bbs.run.conferences.front().Deleted = true;
  board.bbs.RunStep(ConfDescRewriteStep());
  const std::vector<uint8_t> first_result = board.ReadConfDesc();

  // The list has to be read again, because old numbers refer to the file as it is now. The first
  // list still names record 4, but after the deletion the file holds only records 0 to 3.
  ReadConferenceList(board.bbs.run, board.bbs.front);
  board.bbs.run.conferences.back().Cleared = true;
  board.bbs.RunStep(ConfDescRewriteStep());

  EXPECT_EQ(sample::ReadBytes(board.backup()), first_result);
  EXPECT_EQ(board.ReadConfDesc().size(), 4 * confdesc::kRecordSize);
}

TEST(RewriteConfDesc, FilesThatCannotBeOpenedAreFatal) {
  ConfBoard missing;
  missing.bbs.run.conferences = MakeList(2);
  EXPECT_FALSE(missing.bbs.RunStep(ConfDescRewriteStep()));
  EXPECT_EQ(missing.bbs.front.stopped, "Error opening: C:\\WC30\\CONFDESC.DAT");

  ConfBoard blocked;
  const std::vector<uint8_t> original = Join(MakeConfRecords(2));
  blocked.WriteConfDesc(original);
  // A directory already holding the name keeps the file from being created. The missing backup
  // checked below shows that the old file is not set aside before the temporary one is open.
  std::filesystem::create_directory(blocked.temp_file());  // CONFDESC.$$$ cannot be created
  blocked.bbs.run.conferences = MakeList(2);
  blocked.bbs.run.conferences.front().Deleted = true;
  EXPECT_FALSE(blocked.bbs.RunStep(ConfDescRewriteStep()));
  EXPECT_EQ(blocked.bbs.front.stopped, "Error opening: C:\\WC30\\CONFDESC.$$$");
  EXPECT_EQ(blocked.ReadConfDesc(), original);
  EXPECT_FALSE(std::filesystem::exists(blocked.backup()));
}

TEST(RewriteConfDesc, ARecordBeyondTheFileEndsTheRunWithTheOldFileInPlace) {
  ConfBoard board;
  const std::vector<uint8_t> original = Join(MakeConfRecords(3));
  board.WriteConfDesc(original);
  board.bbs.run.conferences = MakeList(4);  // one entry more than the file has records
  std::next(board.bbs.run.conferences.begin())->Cleared = true;

  try {
    board.bbs.RunStep(ConfDescRewriteStep());
    FAIL() << "a missing record was not noticed";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.code, kDiskReadError);
  }
  EXPECT_EQ(board.ReadConfDesc(), original);
  EXPECT_FALSE(std::filesystem::exists(board.backup()));
  // The step's window is left showing the last record written, its name as written.
  EXPECT_EQ(board.bbs.front.steps_open, 1);
  // Stops the test here if no frame was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(board.bbs.front.frames.empty());
  EXPECT_EQ(board.bbs.front.frames.back(), (ProgressFrame{"Status", "Rewriting CONFDESC.DAT file!", "Conf: Conf 2"}));
}

// Two records and three entries: the step writes records 0 and 1 and then fails on the third,
// which leaves the frame of the cleared record 1 as the last one.
TEST(RewriteConfDesc, ProgressShowsTheClearedName) {
  ConfBoard board;
  board.WriteConfDesc(Join(MakeConfRecords(2)));
  board.bbs.run.conferences = MakeList(3);
  std::next(board.bbs.run.conferences.begin())->Cleared = true;
  EXPECT_THROW(board.bbs.RunStep(ConfDescRewriteStep()), UnexpectedFailure);
  ASSERT_FALSE(board.bbs.front.frames.empty());
  EXPECT_EQ(board.bbs.front.frames.back().row4, "Conf: Cleared by Talvorn v3.0!");
}

}  // namespace
}  // namespace talvorn::testing
