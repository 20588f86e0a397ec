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

// A step's status window: frame at columns 22 to 58 and rows 9 to 15 in 0x1F, the title
// centred on the top line in 0x2F, a line of its own centred on row 3 in 0x1F.
TEST(StatusWindowProgressTest, FrameTitleAndTextLine) {
  testing::RecordingConsole console;
  Screen screen(console);
  DosFiles files;
  ListState state(screen, files);
  StatusWindowProgress progress(state);
  const std::string title = " Updating Mailer Files ";
  const std::string text = "Updating AREAS.BBS";
  progress.StartStep(title);
  progress.ShowText(text);

  const VideoBuffer& shown = screen.buffer();
  constexpr int kLeft = 22, kRight = 58, kTop = 9, kBottom = 15;
  EXPECT_EQ(shown.At(kLeft, kTop).ch, 0xD5);
  EXPECT_EQ(shown.At(kRight, kTop).ch, 0xB8);
  EXPECT_EQ(shown.At(kLeft, kBottom).ch, 0xD4);
  EXPECT_EQ(shown.At(kRight, kBottom).ch, 0xBE);
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(shown.At(kLeft, row).ch, 0xB3);
    EXPECT_EQ(shown.At(kLeft, row).attr, 0x1F);
    EXPECT_EQ(shown.At(kRight, row).attr, 0x1F);
  }
  constexpr int kInner = kRight - kLeft - 1;
  const int title_column = kLeft + 1 + kInner / 2 - static_cast<int>(title.size()) / 2;
  EXPECT_EQ(shown.RowText(kTop).substr(static_cast<size_t>(title_column - 1), title.size()), title);
  EXPECT_EQ(shown.RowAttrs(kTop).substr(static_cast<size_t>(title_column - 1), title.size()),
            std::string(title.size(), '\x2F'));
  EXPECT_EQ(testing::Cells(shown, kTop + 3, kLeft + 1, kRight - 1), testing::Centred(text, kInner));
  EXPECT_EQ(shown.RowAttrs(kTop + 3).substr(kLeft, kInner), std::string(kInner, '\x1F'));

  progress.EndStep();
  EXPECT_EQ(screen.window_depth(), 0);
  EXPECT_FALSE(screen.exploding());
}

}  // namespace
}  // namespace talvorn
