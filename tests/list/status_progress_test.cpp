#include "app/list/status_progress.h"

#include <gtest/gtest.h>

#include "list/list_test_helpers.h"
#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "screen/screen.h"

namespace talvorn {
namespace {

// A terminal draws at a limited rate; between its frames a progress line is not drawn
// at all, and the next one due shows the latest item.
class PacedConsole : public testing::RecordingConsole {
 public:
  bool FrameDue() override { return frame_due; }
  bool frame_due = true;
};

TEST(StatusWindowProgressTest, DrawsItemsOnlyWhenTheConsoleIsDueAFrame) {
  PacedConsole console;
  Screen screen(console);
  DosFiles files;
  ListState state(screen, files);
  StatusWindowProgress progress(state);
  progress.StartStep(" Updating USERINFO.DAT ");
  const auto shown = [&](const std::string& text) {
    return testing::Cells(screen.buffer(), 13, 23, 57) == testing::Centred(text, 35);
  };

  progress.ShowItem("Updating Conference Settings", "User: First");
  EXPECT_TRUE(shown("User: First"));
  const size_t frames = console.frames.size();

  console.frame_due = false;
  progress.ShowItem("Updating Conference Settings", "User: Between frames");
  EXPECT_TRUE(shown("User: First"));
  EXPECT_EQ(console.frames.size(), frames);

  console.frame_due = true;
  progress.ShowItem("Updating Conference Settings", "User: Latest");
  EXPECT_TRUE(shown("User: Latest"));
  progress.EndStep();
}

}  // namespace
}  // namespace talvorn
