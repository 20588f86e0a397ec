/*
 * Runs ReadConferenceList on CONFDESC.DAT files built from 600-byte records and checks the
 * conference list it leaves in the run state. The tests write the file first, call the reader,
 * then compare the list, the screen or the error text. A refused file makes the reader return
 * false with the reason in the error text. The last test reads a complete sample board instead and
 * compares it with the descriptions it was made from.
 */
#include "bbsfiles/read_conference_list.h"

#include <gtest/gtest.h>

#include "confdesc_fixture.h"
#include "app/list/list_front_end.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

// Zero bytes is a whole number of records, so this is a valid file: no error is flagged and the
// reading window is closed again.
TEST(ReadConferenceList, EmptyFileGivesEmptyList) {
  ConfBoard board;
  board.WriteConfDesc({});
  ReadConferenceList(board.run.state);
  EXPECT_TRUE(board.run.state.run.conferences.empty());
  EXPECT_FALSE(board.run.state.errors_occurred);
  EXPECT_EQ(board.run.screen.window_depth(), 0);
  EXPECT_FALSE(board.run.screen.exploding());
}

TEST(ReadConferenceList, TakesTextsCutToTheirFieldsAndNumbersFromTheIndex) {
  std::vector<Record> records = MakeConfRecords(5);
  // The first byte of a text field is its length. The reader has to limit it to the field size, or
  // the name would run on into the bytes of the next field.
  records[1][confdesc::kNameOffset] = 40;  // longer than the field's 25 characters
  records[2][confdesc::kMessagePathOffset] = 200;
  records[3][confdesc::kNumberOffset] = 7;  // a damaged Number: the index still names it
  records[4][confdesc::kNumberOffset] = 0;
  ConfBoard board;
  const std::vector<uint8_t> bytes = Join(records);
  board.WriteConfDesc(bytes);

  ReadConferenceList(board.run.state);

  const ConferenceList& list = board.run.state.run.conferences;
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(ListOrder(list), (std::vector<int>{0, 1, 2, 3, 4}));
  const std::vector<ConferenceEntry> entries(list.begin(), list.end());
  EXPECT_EQ(entries[0].Name, "Conf 0");
  EXPECT_EQ(entries[0].MessagePath, "C:\\WC30\\MSGS0\\");
  // The text starts one byte after the length, so the cut name is exactly the 25 bytes from offset
  // 1; the path below is cut from 200 to 67 in the same way.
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
  ConfBoard board({kKeyEnter});
  std::vector<uint8_t> bytes = Join(MakeConfRecords(3));
  // Three records make 1800 bytes; 1700 is two whole records and 500 bytes, so the report rounds
  // up to 3 records and gives 100 as the shortfall.
  bytes.resize(bytes.size() - 100);
  board.WriteConfDesc(bytes);
  // Entries placed here beforehand would be gone if the reader emptied the list before it checked
  // the file's length.
  board.run.state.run.conferences = MakeList(2);

  EXPECT_FALSE(ReadConferenceList(board.run.state));
  EXPECT_NE(board.ErrorText().find("File ends in a partial record: C:\\WC30\\CONFDESC.DAT holds 1700 bytes, "
                                   "100 short of 3 records of 600"),
            std::string::npos)
      << board.ErrorText();
  EXPECT_EQ(board.run.state.run.conferences.size(), 2u);  // the run's list is left alone
  EXPECT_EQ(board.ReadConfDesc(), bytes);
}

struct CountCase {
  int records;
  bool refused;
};

TEST(ReadConferenceList, RefusesMoreThanAThousandConferences) {
  // Both sides of the limit: 1000 records are accepted and numbered 0 to 999, while one more
  // refuses the whole file instead of keeping the first 1000.
  for (const CountCase& c : {CountCase{1000, false}, CountCase{1001, true}}) {
    SCOPED_TRACE(c.records);
    ConfBoard board({kKeyEnter});
    board.WriteConfDesc(Join(MakeConfRecords(c.records)));
    if (!c.refused) {
      ReadConferenceList(board.run.state);
      EXPECT_EQ(board.run.state.run.conferences.size(), 1000u);
      EXPECT_EQ(board.run.state.run.conferences.back().OldNumber, 999);
      continue;
    }
    EXPECT_FALSE(ReadConferenceList(board.run.state));
    EXPECT_TRUE(board.run.state.run.conferences.empty());
    EXPECT_NE(board.ErrorText().find(
                  "CONFDESC.DAT holds 1001 conferences; at most 1000 can be processed."),
              std::string::npos);
  }
}

TEST(ReadConferenceList, MissingFileIsFatalAndNamesThePath) {
  ConfBoard board({kKeyEnter});
  EXPECT_FALSE(ReadConferenceList(board.run.state));
  EXPECT_NE(board.ErrorText().find("Error opening: C:\\WC30\\CONFDESC.DAT"), std::string::npos);
  // The report came while the reading window stood on the screen: its frame is left.
  const VideoBuffer& seen = board.run.screen.buffer();
  // The title and the upper left corner share row 10; the lower right corner at column 58, row 14
  // shows that the rest of the frame stayed too.
  EXPECT_NE(seen.RowText(10).find(" Reading Data "), std::string::npos);
  EXPECT_EQ(seen.At(22, 10).ch, 0xD5);
  EXPECT_EQ(seen.At(58, 14).ch, 0xBE);
}

TEST(ReadConferenceList, ReadsTheSampleBoard) {
  TempDir temp;
  sample::BoardDescription layout;
  layout.conferences = 25;
  layout.users = 2;
  layout.message_files = false;
  const sample::SampleBoard board = sample::MakeSampleBoard(temp.path(), layout);
  TestRun run(board.root);
  // TestRun gets only the root, so the board's directory has to be put into the settings before
  // the reader is called.
  run.state.run.settings.WildCatDir = board.wildcat_dir;

  ReadConferenceList(run.state);

  // This has to be an ASSERT: the loop uses the position in the list as an index into
  // board.conferences, and a longer list would read past its end.
  ASSERT_EQ(run.state.run.conferences.size(), board.conferences.size());
  int index = 0;
  for (const ConferenceEntry& entry : run.state.run.conferences) {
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
