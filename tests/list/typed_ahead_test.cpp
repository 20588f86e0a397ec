// Keys typed before a screen is shown are not taken as pressed at it: those typed while
// the opening windows grow never reach the list, those typed while a run processes never
// close the completion window.
#include <gtest/gtest.h>

#include "app/exit_codes.h"
#include "app/list/run_sequence.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

constexpr KeyWord kAltD = 0x2000;

bool ShowsAnywhere(const VideoBuffer& screen, const std::string& text) {
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TypedAhead, KeysTypedBeforeTheListIsShownAreDropped) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), {.conferences = 20, .users = 10});
  const testing::BoardFiles before = testing::SnapshotBoardOnly(dir.path());
  testing::TestRun run(dir.path(), {kKeyEsc});
  run.console.TypeAhead({kKeySpace, kAltD, kKeyF10});
  EXPECT_EQ(RunTalvorn(run.state), kExitOk);
  EXPECT_EQ(run.console.typed_ahead_dropped(), 3u);
  EXPECT_EQ(run.console.keys_left(), 0u);
  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  EXPECT_FALSE(ShowsAnywhere(run.console.screens_at_keys()[0], "(*D)"));
  EXPECT_EQ(testing::ChangedFiles(before, testing::SnapshotBoardOnly(dir.path())), std::vector<std::string>{});
}

TEST(TypedAhead, KeysTypedWhileTheRunProcessesLeaveTheCompletionWindowToBeSeen) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), {.conferences = 20, .users = 10});
  testing::TestRun run(dir.path(), {kAltD, kKeyF10, kKeyEnter});
  const auto edit_then_type = [&run](ListState& state) {
    const RunEdit edits = EditOnScreen(state);
    run.console.TypeAhead({kKeyEsc, kKeyCtrlC});  // after F10, while the steps run
    return edits;
  };
  EXPECT_EQ(RunTalvorn(run.state, edit_then_type), kExitOk);
  EXPECT_EQ(run.console.typed_ahead_dropped(), 2u);
  EXPECT_EQ(run.console.keys_left(), 0u);
  ASSERT_EQ(run.console.screens_at_keys().size(), 3u);
  EXPECT_TRUE(ShowsAnywhere(run.console.screens_at_keys()[2], "Process is complete!"));
}

}  // namespace
}  // namespace talvorn
