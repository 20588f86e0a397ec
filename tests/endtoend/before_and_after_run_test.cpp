// What a whole run on the screen says before and after it: a mistyped keyword with
// what it costs, the files the run leaves alone in the preview, the exit code of a run
// that reported problems, how to undo it and where its undo data lies; and QUICK.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/list/editor_keys.h"
#include "app/exit_codes.h"
#include "app/list/run_sequence.h"
#include "sample_board.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

const sample::BoardDescription kLayout{.conferences = 30, .users = 20};
constexpr KeyWord kAltD = 0x2000;

void ChangeConfiguration(const sample::SampleBoard& board, const std::string& from, const std::string& to) {
  std::string config = testing::ReadText(board.program_dir / "TALVORN.CFG");
  config.replace(config.find(from), from.size(), to);
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
}

bool ShowsAnywhere(const VideoBuffer& screen, const std::string& text) {
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(BeforeAndAfterRun, AMistypedKeywordIsShownInThePreviewAndEndsWithOne) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path(), kLayout);
  ChangeConfiguration(board, "\r\nTNET\r\n", "\r\nTNTE\r\n");
  // The warning, delete a conference, F2 and its end, Esc, F10, the completion window.
  testing::TestRun run(dir.path(), {kKeyEnter, kAltD, kKeyF2, kKeyEnd, kKeyEsc, kKeyF10, kKeyEnter});
  EXPECT_EQ(RunTalvorn(run.state), kExitNonFatalErrors);
  const auto& screens = run.console.screens_at_keys();
  ASSERT_EQ(screens.size(), 7u);
  EXPECT_TRUE(ShowsAnywhere(screens[0], "TALVORN.CFG line 7: Unknown keyword: TNTE"));
  EXPECT_TRUE(ShowsAnywhere(screens[0], "(did you mean TNET?). The line is ignored,"));
  EXPECT_TRUE(ShowsAnywhere(screens[0], "so TNET.CFG is left alone."));
  EXPECT_TRUE(ShowsAnywhere(screens[4], "Left alone, as TALVORN.CFG does not ask for them:"));
  EXPECT_TRUE(ShowsAnywhere(screens[4], "TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG"));
  EXPECT_TRUE(ShowsAnywhere(run.console.last(), "Non-fatal errors occurred!"));
}

// "1234 bytes", or KiB and up with one decimal, as the summary gives room.
std::string Room(uint64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  return text;
}

TEST(BeforeAndAfterRun, TheClosingSummaryEndsWithHowToUndoTheRun) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), kLayout);
  testing::TestRun run(dir.path(), {kAltD, kKeyRight, 0x2E00, kKeyF10, kKeyEnter});
  ASSERT_EQ(RunTalvorn(run.state), kExitOk);
  const std::vector<std::string>& summary = run.state.run.summary;

  // What a sysop would have to find by hand: the journal and the run's undo directories.
  std::set<std::string> undo_data;
  uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    const std::string dos = "C:\\" + [&] {
      std::string relative = entry.path().lexically_relative(dir.path()).string();
      for (char& c : relative) c = c == '/' ? '\\' : c;
      return relative;
    }();
    if (entry.is_directory() && name.starts_with("TALVORN.UN")) undo_data.insert(dos);
    if (entry.is_regular_file() && (name == "TALVORN.JNA" || name == "TALVORN.JNB")) undo_data.insert(dos);
    const bool set_aside = entry.path().parent_path().filename().string().starts_with("TALVORN.UN");
    if (entry.is_regular_file() && (name == "TALVORN.JNA" || name == "TALVORN.JNB" || set_aside)) {
      bytes += entry.file_size();
    }
  }
  ASSERT_GE(undo_data.size(), 2u) << "a journal and at least the Wildcat directory's";

  const auto hint = std::find(summary.begin(), summary.end(),
                              "To undo this run (every file back as it was before it, until the next run):");
  ASSERT_NE(hint, summary.end());
  ASSERT_GE(summary.end() - hint, 3);
  EXPECT_EQ(hint[1], "  talvorn --undo");
  const auto start = hint + 1;
  EXPECT_EQ(start[1], "Its undo data takes " + Room(bytes) +
                          ": the journal, and a directory beside the files it replaced or erased:");
  std::set<std::string> listed;
  for (auto line = start + 2; line != summary.end(); ++line) {
    ASSERT_TRUE(line->starts_with("  ")) << *line;
    listed.insert(line->substr(2));
  }
  EXPECT_EQ(listed, undo_data);
  EXPECT_TRUE(start[2].starts_with("  C:\\WC30\\TALVORN.JN")) << "the journal first";
}

// QUICK (or --quick) opens every window at once: not one pause of the growing effect in
// a whole run; without it windows grow as before.
TEST(BeforeAndAfterRun, QuickOpensEveryWindowAtOnce) {
  struct Case {
    const char* what;
    bool keyword;
    bool option;
    bool grows;
  } const cases[] = {
      {"as before", false, false, true},
      {"QUICK in TALVORN.CFG", true, false, false},
      {"--quick", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const auto board = sample::MakeSampleBoard(dir.path(), kLayout);
    if (c.keyword) ChangeConfiguration(board, "\r\nLOG\r\n", "\r\nLOG\r\nquick\r\n");
    testing::TestRun run(dir.path(), {kAltD, kKeyF10, kKeyEnter});
    run.state.quick = c.option;
    ASSERT_EQ(RunTalvorn(run.state), kExitOk);
    EXPECT_EQ(run.console.pauses() > 0, c.grows) << run.console.pauses();
  }
}

}  // namespace
}  // namespace talvorn
