/*
 * Checks the text screens of the list editor cell by cell: the main screen, the process-complete
 * window, the closing lines and the failure box, plus the key table that turns key words into
 * commands. A screen test builds a TestRun over a temporary directory, scripts any keys the code
 * will wait for, draws the main screen, calls the function under test and compares characters and
 * attributes separately. Results are read from two places: run.console gives the last frame shown
 * and the screen at each key wait, while run.screen gives the buffer being drawn on.
 */
#include "app/list/main_screen.h"

#include <gtest/gtest.h>

#include "app/exit_codes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/list/editor_keys.h"
#include "list/list_test_helpers.h"
#include "app/list/exit_handler.h"
#include "screen/status_window.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

using testing::AttrRun;
using testing::Attrs;
using testing::Cells;
using testing::TempDir;
using testing::TestRun;

// The key help row: key names in red on cyan, their meanings in black on cyan, from
// column 3.
void ExpectKeyHelpRow(const VideoBuffer& b) {
  // Entries alternate between key name and meaning, and the loop below picks the colour from the
  // index alone, so a new key needs two entries or every later colour flips. The dash is coloured
  // as part of the meaning except in "SPACE-", where it is red with the key.
  const std::vector<std::string> help = {"Alt-C", "-Clear  ",   "Alt-D",  "-Delete  ",
                                         "Alt-I", "-Insert  ",  "SPACE-", "Tag  ",
                                         "F10",   "-Process  ", "   ESC", "-QUIT"};
  std::string text = "  ";
  std::string attrs = AttrRun(0x30, 2);
  for (size_t i = 0; i < help.size(); ++i) {
    text += help[i];
    attrs += AttrRun(i % 2 == 0 ? 0x34 : 0x30, help[i].size());
  }
  // The two leading blanks and 76 characters of help end at column 78, so this adds two blanks. A
  // help text grown past 80 would be cut here without notice, and the row would then be compared
  // only up to the cut.
  text.resize(80, ' ');
  attrs.resize(80, 0x30);
  EXPECT_EQ(b.RowText(25), text);
  EXPECT_EQ(b.RowAttrs(25), attrs);
}

TEST(MainScreen, CellByCell) {
  TempDir dir;
  TestRun run(dir.path());
  DrawMainScreen(run.state);
  const VideoBuffer& b = run.console.last();

  const std::string title = " Talvorn v3.09";
  EXPECT_EQ(Cells(b, 1, 1, 14), title);
  EXPECT_EQ(b.RowAttrs(1), AttrRun(0x30, 80));
  ExpectKeyHelpRow(b);

  // Shade in bright white on blue everywhere else, but the memory figure.
  for (int row = 2; row <= 24; ++row) {
    // Row 24 stops at column 65 because the memory figure owns columns 66 to 80, checked on its
    // own below.
    const int last = row == 24 ? 65 : 80;
    EXPECT_EQ(Cells(b, row, 1, last), std::string(static_cast<size_t>(last), '\xB1')) << row;
    EXPECT_EQ(Attrs(b, row, 1, last), AttrRun(0x1F, static_cast<size_t>(last))) << row;
  }
  EXPECT_EQ(Cells(b, 24, 66, 80), " Memory: 512k \xB1");
  EXPECT_EQ(Attrs(b, 24, 66, 80), AttrRun(0x1F, 15));
}

// The figure is taken once and never runs past column 80 into the key help row.
TEST(MainScreen, MemoryFigureFitsItsRow) {
  struct Case {
    uint64_t kib;
    std::string shown;  // columns 66 to 80
  };
  // The label and its blank take 9 of the 15 columns, leaving 6 for the figure, its "k" and a
  // blank. 9999 fills them exactly; 10000 would need column 81, so larger values show as 9999.
  // Shorter figures leave shade to their right: 0 leaves three cells, 640 one.
  const std::vector<Case> cases = {
      {0, " Memory: 0k \xB1\xB1\xB1"},
      {640, " Memory: 640k \xB1"},
      {9999, " Memory: 9999k "},
      {10000, " Memory: 9999k "},
      {uint64_t{1} << 40, " Memory: 9999k "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kib);
    TempDir dir;
    TestRun run(dir.path());
    int calls = 0;
    run.state.free_memory_kib = [&] {
      ++calls;
      return c.kib;
    };
    DrawMainScreen(run.state);
    const VideoBuffer after_draw = run.screen.buffer();
    EXPECT_EQ(Cells(after_draw, 24, 66, 80), c.shown);
    ExpectKeyHelpRow(after_draw);
    EXPECT_EQ(calls, 1);
  }
}

TEST(MainScreen, ProcessCompleteWindow) {
  TempDir dir;
  TestRun run(dir.path(), {kKeyF10});
  DrawMainScreen(run.state);
  // A copy, taken before the window opens, so the last check can prove that closing it puts back
  // every cell under the window and its shadow.
  const VideoBuffer before = run.screen.buffer();
  ShowProcessComplete(run.state);
  // An ASSERT, since the next line indexes the first screen and must not run if no key was
  // awaited.
  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  const VideoBuffer& shown = run.console.screens_at_keys()[0];
  std::string top = "\xD5" + std::string(35, '\xCD') + "\xB8";
  // The window spans columns 22 to 58, a corner on each side of 35 cells. The title starts at
  // index 1 + 35 / 2 - 4 = 14, which is column 36, leaving 14 cells before its 8 and 15 after.
  top.replace(14, 8, " Status ");
  EXPECT_EQ(Cells(shown, 9, 22, 58), top);
  EXPECT_EQ(Attrs(shown, 9, 22, 58), AttrRun(0x1F, 14) + AttrRun(0x2F, 8) + AttrRun(0x1F, 15));
  EXPECT_EQ(Cells(shown, 11, 23, 57), testing::Centred("Process is complete!", 35));
  EXPECT_EQ(Cells(shown, 13, 23, 57), testing::Centred("Press any key...", 35));
  for (int row = 10; row <= 14; ++row)
    EXPECT_EQ(Attrs(shown, row, 22, 58), AttrRun(0x1F, 37)) << row;
  // Its shadow: the row below from column 24 and the two columns beside it.
  EXPECT_EQ(Attrs(shown, 16, 24, 60), AttrRun(0x07, 37));
  EXPECT_EQ(Attrs(shown, 12, 59, 60), AttrRun(0x07, 2));
  EXPECT_GT(run.console.pauses(), 0);
  testing::ExpectSameScreen(run.screen.buffer(), before);
}

TEST(MainScreen, FinishRunClosingLines) {
  for (const bool errors : {false, true}) {
    SCOPED_TRACE(errors);
    TempDir dir;
    TestRun run(dir.path());
    // The closing screen must come out in this attribute rather than the main screen's colours;
    // every row is compared with it below.
    run.state.saved_text_attr = 0x07;
    DrawMainScreen(run.state);
    OpenStatusWindow(run.screen,
                     " Status ");  // left open by a step: the lines still go to the screen
    run.state.errors_occurred = errors;
    // Hidden on purpose, so that the check at the end shows FinishRun turning the cursor back on.
    run.screen.SetCursorVisible(false);
    // A script must be able to tell a run that reported problems.
    EXPECT_EQ(FinishRun(run.state), errors ? kExitNonFatalErrors : kExitOk);
    const VideoBuffer& b = run.console.last();
    std::vector<std::string> expected = {"Thanks for using Talvorn v3.09!"};
    if (errors) {
      expected.insert(expected.end(),
                      {"", "Non-fatal errors occurred!  See TALVORN.ERR for error message!", ""});
    }
    // Rows past the expected lines must be blank, which proves that nothing of the main screen or
    // the open window remains. With errors the message stands on row 3, between two blank rows.
    for (int row = 1; row <= VideoBuffer::kRows; ++row) {
      std::string line =
          static_cast<size_t>(row) <= expected.size() ? expected[static_cast<size_t>(row - 1)] : "";
      line.resize(80, ' ');
      EXPECT_EQ(b.RowText(row), line) << row;
      EXPECT_EQ(b.RowAttrs(row), AttrRun(0x07, 80)) << row;
    }
    EXPECT_TRUE(run.console.cursor_visible());
  }
}

TEST(ProgramKeys, DriverKeysAddedAndEnterDisabled) {
  const PickKeys keys = MakeProgramKeyTable();
  struct Case {
    // A sequence rather than one key, because a command may take two strokes, as Ctrl-Q Ctrl-R
    // does.
    std::vector<KeyWord> keys;
    PickCommand command;
  };
  // The first rows are the commands offered in the key help row. Enter must give kPickNone,
  // leaving F10 as the key that selects, and the remaining rows show that the ordinary movement
  // and quit keys still work beside the added ones.
  const std::vector<Case> cases = {
      {{0x0020}, kCommandTag},
      {{0x1700}, kCommandInsert},
      {{0x2000}, kCommandDelete},
      {{0x2E00}, kCommandClear},
      {{0x4400}, kPickSelect},
      {{0x000D}, kPickNone},
      {{kKeyEsc}, kPickQuit},
      {{kKeyUp}, kPickUp},
      {{kKeyCtrlX}, kPickDown},
      {{kKeyPgDn}, kPickPageDown},
      {{kKeyCtrlQ, kKeyCtrlR}, kPickFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys[0]);
    EXPECT_EQ(keys.Lookup(c.keys), c.command);
  }
}

TEST(ExitHandler, BoxAndExitCode) {
  struct Case {
    int code;
    // The 14 blanks after the number are fixed, not padding to a width: the line is 27 characters
    // for code 5 and 29 for 101.
    std::string code_line;
    int exit_code;
  };
  const std::vector<Case> cases = {
      // The box keeps the error's number; the exit code is one that no other outcome
      // uses, whatever the number (5 would read as "in use", 1 as "problems found").
      {5, "     Code = 5              ", kExitUnexpectedFailure},
      {kDiskWriteError, "     Code = 101              ", kExitUnexpectedFailure},
      {0, "     Code = 1              ", kExitUnexpectedFailure},  // never an orderly-looking 0
      {512, "     Code = 512              ", kExitUnexpectedFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TempDir dir;
    TestRun run(dir.path(), {kKeyEsc});
    DrawMainScreen(run.state);
    // The box is written from the cursor, so this position fixes every row number below.
    run.screen.GotoXY(1, 3);
    EXPECT_EQ(ExitHandler(run.state, UnexpectedFailure(c.code, 3, 4711, "test")), c.exit_code);
    // The handler must take the one scripted key, so the box stays up until the operator answers.
    EXPECT_EQ(run.console.keys_left(), 0u);
    const VideoBuffer& b = run.console.screens_at_keys().at(0);
    const std::vector<std::string> lines = {
        std::string(37, ' '),
        "  Please write this down and report  ",
        "  the info to QUORVANTI BBS as soon  ",
        "  as you have the chance!            ",
        std::string(37, ' '),
        "  Address = 3:4711" + std::string(9, ' '),
        c.code_line,
        std::string(37, ' '),
        " Press any key when finished.....    ",
    };
    // The first line is empty: row 3 keeps the shade; the box starts on row 4.
    EXPECT_EQ(Cells(b, 3, 1, 37), std::string(37, '\xB1'));
    // Each line is compared over its own length only, as the address and code lines are narrower
    // than the box's 37 columns. The code line, index 6, falls on row 10.
    for (size_t i = 0; i < lines.size(); ++i) {
      const int row = 4 + static_cast<int>(i);
      EXPECT_EQ(Cells(b, row, 1, static_cast<int>(lines[i].size())), lines[i]) << row;
      EXPECT_EQ(Attrs(b, row, 1, static_cast<int>(lines[i].size())), AttrRun(0x0E, lines[i].size()))
          << row;
    }
  }
}

// A window large enough for the box keeps it; a status window does not.
TEST(ExitHandler, BoxInsideALargeWindow) {
  TempDir dir;
  TestRun run(dir.path(), {kKeyEsc});
  DrawMainScreen(run.state);
  WindowLayout layout;
  // The frame takes the edges, so text inside starts at column 6 and row 4.
  layout.area = Rect{5, 3, 60, 20};
  run.screen.OpenWindow(layout);
  OpenStatusWindow(run.screen, " Status ");
  EXPECT_EQ(ExitHandler(run.state, UnexpectedFailure(2, 1, 2, "test")), kExitUnexpectedFailure);
  // Only the status window was closed; the large one is still open under the box.
  EXPECT_EQ(run.screen.window_depth(), 1);
  const VideoBuffer& b = run.console.last();
  // The empty first line takes row 4 and the box starts on row 5, which puts its seventh line on
  // row 11. The code line writes 13 characters and 14 blanks; the last 10 blanks are the window's
  // own background, completing 37 columns.
  EXPECT_EQ(Cells(b, 11, 6, 42), "     Code = 2" + std::string(14, ' ') + std::string(10, ' '));
}

}  // namespace
}  // namespace talvorn
