/*
 * Checks how CONFDESC.DAT is turned into the run's conference list. Most tests write a file made
 * of fixture records, call ReadConferenceList and then look at the list, the reports and the
 * status; the last one reads a generated sample board instead. An accepted file gives one entry
 * per record, in file order. A refused or missing file ends the reading as stopped, with a report
 * that names the file.
 */
#include "bbsfiles/read_conference_list.h"

#include <gtest/gtest.h>

#include "confdesc_fixture.h"

namespace talvorn::testing {
namespace {

TEST(ReadConferenceList, EmptyFileGivesEmptyList) {
  ConfBoard board;
  board.WriteConfDesc({});
  ReadConferenceList(board.bbs.run, board.bbs.front);
  EXPECT_TRUE(board.bbs.run.conferences.empty());
  EXPECT_TRUE(board.bbs.front.reports.empty());
  EXPECT_FALSE(board.bbs.front.status) << "the reading is not said to be over";
}

// Spoils one field in each of records 1 to 4 and leaves record 0 as the sound one. A length byte
// larger than its field is cut to the field, 40 to 25 for the name and 200 to 67 for the path, so
// the text never runs into the next field.
TEST(ReadConferenceList, TakesTextsCutToTheirFieldsAndNumbersFromTheIndex) {
  std::vector<Record> records = MakeConfRecords(5);
  records[1][confdesc::kNameOffset] = 40;  // longer than the field's 25 characters
  records[2][confdesc::kMessagePathOffset] = 200;
  records[3][confdesc::kNumberOffset] = 7;  // a damaged Number: the index still names it
  // Repeats the number of record 0, so a list that trusted the stored numbers would hold two
  // conferences 0.
  records[4][confdesc::kNumberOffset] = 0;
  ConfBoard board;
  const std::vector<uint8_t> bytes = Join(records);
  board.WriteConfDesc(bytes);

  ReadConferenceList(board.bbs.run, board.bbs.front);

  const ConferenceList& list = board.bbs.run.conferences;
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(ListOrder(list), (std::vector<int>{0, 1, 2, 3, 4}));
  // Copied to a vector so that entries can be picked by index.
  const std::vector<ConferenceEntry> entries(list.begin(), list.end());
  EXPECT_EQ(entries[0].Name, "Conf 0");
  EXPECT_EQ(entries[0].MessagePath, "C:\\WC30\\MSGS0\\");
  // The cut name is the whole field: "Conf 1" followed by the filler bytes behind it, none of
  // which is zero.
  EXPECT_EQ(entries[1].Name, std::string(reinterpret_cast<const char*>(&records[1][1]), 25));
  EXPECT_EQ(entries[2].MessagePath,
            std::string(
                reinterpret_cast<const char*>(&records[2][confdesc::kMessagePathOffset + 1]), 67));
  for (const ConferenceEntry& entry : entries) {
    EXPECT_FALSE(entry.Tagged || entry.Deleted || entry.Cleared);
  }
  // Walking back from the tail meets the same entries in the opposite order.
  std::vector<int> backwards;
  for (auto it = list.rbegin(); it != list.rend(); ++it) backwards.push_back(it->OldNumber);
  EXPECT_EQ(backwards, (std::vector<int>{4, 3, 2, 1, 0}));
  // Reading changes nothing on disk.
  EXPECT_EQ(board.ReadConfDesc(), bytes);
}

// A CONFDESC.DAT cut short in its last record is named, with by how much, and nothing
// is read from it.
TEST(ReadConferenceList, PartialRecordIsNamedWithByHowMuch) {
  ConfBoard board;
  std::vector<uint8_t> bytes = Join(MakeConfRecords(3));
  // Three records are 1800 bytes; taking off 100 leaves 1700, two whole records and 500 bytes of
  // the third.
  bytes.resize(bytes.size() - 100);
  board.WriteConfDesc(bytes);
  // Two entries are put in beforehand, so a reading that cleared or replaced the list before
  // refusing the file would show.
  board.bbs.run.conferences = MakeList(2);

  EXPECT_EQ(EndOf(ReadConferenceList(board.bbs.run, board.bbs.front)), RunEnd::kStopped);
  EXPECT_EQ(board.bbs.front.stopped,
            "File ends in a partial record: C:\\WC30\\CONFDESC.DAT holds 1700 bytes, 100 short of 3 records of 600");
  EXPECT_EQ(board.bbs.run.conferences.size(), 2u);  // the run's list is left alone
  EXPECT_EQ(board.ReadConfDesc(), bytes);
}

struct CountCase {
  int records;
  bool refused;
};

// Tries both sides of the limit: 1000 records are read in full, the last with old number 999, and
// 1001 are refused as a whole instead of being cut to 1000.
TEST(ReadConferenceList, RefusesMoreThanAThousandConferences) {
  for (const CountCase& c : {CountCase{1000, false}, CountCase{1001, true}}) {
    SCOPED_TRACE(c.records);
    ConfBoard board;
    board.WriteConfDesc(Join(MakeConfRecords(c.records)));
    if (!c.refused) {
      ReadConferenceList(board.bbs.run, board.bbs.front);
      EXPECT_EQ(board.bbs.run.conferences.size(), 1000u);
      EXPECT_EQ(board.bbs.run.conferences.back().OldNumber, 999);
      continue;
    }
    EXPECT_EQ(EndOf(ReadConferenceList(board.bbs.run, board.bbs.front)), RunEnd::kStopped);
    EXPECT_TRUE(board.bbs.run.conferences.empty());
    // The report is optional and is dereferenced next, so the test must end here if there is none.
    ASSERT_TRUE(board.bbs.front.stopped);
    EXPECT_NE(board.bbs.front.stopped->find("CONFDESC.DAT holds 1001 conferences; at most 1000 can be processed."),
              std::string::npos);
  }
}

TEST(ReadConferenceList, MissingFileIsFatalAndNamesThePath) {
  ConfBoard board;
  EXPECT_EQ(EndOf(ReadConferenceList(board.bbs.run, board.bbs.front)), RunEnd::kStopped);
  EXPECT_EQ(board.bbs.front.stopped, "Error opening: C:\\WC30\\CONFDESC.DAT");
  // The report came while the reading stood (the list leaves its window so).
  EXPECT_EQ(board.bbs.front.status, RunStatus::kReadingConferences);
}

TEST(ReadConferenceList, ReadsTheSampleBoard) {
  TempDir temp;
  sample::BoardDescription layout;
  layout.conferences = 25;
  layout.users = 2;
  layout.message_files = false;
  const sample::SampleBoard board = sample::MakeSampleBoard(temp.path(), layout);
  BbsRun bbs(board.root);
  // Points the run at the directory the sample board was made in, where its CONFDESC.DAT is looked
  // for.
  bbs.run.settings.WildCatDir = board.wildcat_dir;

  ReadConferenceList(bbs.run, bbs.front);

  // Equal sizes are required before the loop, which uses the position in the list as an index into
  // the board's conferences.
  ASSERT_EQ(bbs.run.conferences.size(), board.conferences.size());
  int index = 0;
  for (const ConferenceEntry& entry : bbs.run.conferences) {
    SCOPED_TRACE(index);
    const sample::Conference& expected = board.conferences[static_cast<size_t>(index)];
    EXPECT_EQ(entry.Name, expected.name);
    EXPECT_EQ(entry.MessagePath, expected.message_path);
    EXPECT_EQ(entry.OldNumber, index);
    ++index;
  }
}

}  // namespace
}  // namespace talvorn::testing
