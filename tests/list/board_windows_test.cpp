// The windows the list shows while the engine reads the board: the warning when too
// little room is left for deletions, and the reading window a stop leaves standing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/list/list_state.h"
#include "sample_board.h"
#include "screen/scripted_console.h"
#include "support/test_support.h"

namespace talvorn::testing {
namespace {

// No room beside ALLUSERS.DAT, whatever the disk holds.
class FullDiskFiles : public DosFiles {
 public:
  int64_t FreeSpace(std::string_view) const override { return 0; }
};

struct ListOnBoard {
  explicit ListOnBoard(std::vector<KeyWord> keys)
      : board(sample::MakeSampleBoard(temp.path(), Layout())), console(std::move(keys)), screen(console),
        state(screen, files) {
    WireTestState(state, board.root);
    state.run.settings.WildCatDir = board.wildcat_dir;
    state.run.settings.WildCatGiven = true;
  }
  static sample::BoardDescription Layout() {
    sample::BoardDescription layout;
    layout.conferences = 12;
    layout.users = 2;
    layout.message_files = false;
    return layout;
  }

  TempDir temp;
  sample::SampleBoard board;
  ScriptedConsole console;
  Screen screen;
  FullDiskFiles files;
  ListState state;
};

TEST(BoardWindows, ShortSpaceShowsTheWarningWindowAndRestoresTheScreen) {
  ListOnBoard run({kKeyEsc});
  run.screen.Fill(Rect{1, 1, 80, 25}, 0xB0, 0x17);
  const VideoBuffer before = run.screen.buffer();
  ReadBbsConfiguration(run.state);
  EXPECT_FALSE(run.state.run.DeletionsAllowed);

  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  const VideoBuffer& shown = run.console.screens_at_keys()[0];
  EXPECT_EQ(shown.At(17, 8).ch, 0xD5);
  EXPECT_EQ(shown.At(63, 8).ch, 0xB8);
  EXPECT_EQ(shown.At(17, 15).ch, 0xD4);
  EXPECT_EQ(shown.At(63, 15).ch, 0xBE);
  EXPECT_EQ(shown.At(17, 8).attr, 0x4E);
  // The interior is 45 columns wide: 26- and 27-character lines start at its column 10.
  EXPECT_EQ(shown.RowText(8).substr(35, 8), " Error! ");
  EXPECT_EQ(shown.RowAttrs(8).substr(35, 8), std::string(8, '\x4F'));
  EXPECT_EQ(shown.RowText(10).substr(17, 45), std::string(9, ' ') + "Insufficient Disk Space to" + std::string(10, ' '));
  EXPECT_EQ(shown.RowText(11).substr(26, 26), "allow conference DELETIONS");
  EXPECT_EQ(shown.RowText(13).substr(26, 27), "Press any key to continue..");
  EXPECT_EQ(shown.RowAttrs(10).substr(26, 26), std::string(26, '\x4E'));
  EXPECT_EQ(shown.RowAttrs(13).substr(26, 27), std::string(27, '\x4F'));
  EXPECT_EQ(shown.RowText(12).substr(17, 45), std::string(45, ' '));
  EXPECT_EQ(shown.RowText(14).substr(17, 45), std::string(45, ' '));

  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(run.screen.buffer().RowText(row), before.RowText(row)) << row;
    EXPECT_EQ(run.screen.buffer().RowAttrs(row), before.RowAttrs(row)) << row;
  }
}

TEST(BoardWindows, ReadingWindowIsLeftUnderTheReportThatStopsTheRun) {
  ListOnBoard run({kKeyEnter});
  std::filesystem::remove(run.board.HostPath(run.board.wildcat_dir + "CONFDESC.DAT"));
  EXPECT_FALSE(ReadConferenceList(run.state));
  EXPECT_TRUE(run.state.errors_occurred);
  // The report came while the reading window stood on the screen: its frame is left.
  const VideoBuffer& seen = run.screen.buffer();
  EXPECT_NE(seen.RowText(10).find(" Reading Data "), std::string::npos);
  EXPECT_EQ(seen.At(22, 10).ch, 0xD5);
  EXPECT_EQ(seen.At(58, 14).ch, 0xBE);
}

}  // namespace
}  // namespace talvorn::testing
