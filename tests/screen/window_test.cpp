/*
 * Draws windows and text into a Screen's buffer and compares the cells with what is expected, or
 * with a copy taken earlier. Most window tests paint a pattern, copy the buffer, open a window,
 * and check that closing it brings the copy back, so the copy has to be taken before the window
 * opens. Windows nest and close in reverse order, the text area, attribute and cursor going back
 * with them. Cells are addressed by screen column and row from 1, while WriteAt, GotoXY and the
 * cursor count from the window's interior.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/scripted_console.h"

namespace talvorn {
namespace {

// A screen where every cell differs from its neighbours, so a wrong restore shows.
void PaintPattern(Screen& screen) {
  // A step right changes the letter by 1 and the attribute by 7, a step down by 1 and 3. One right
  // and one up gives the same letter, but the attribute still differs by 4, so a restore shifted
  // along the diagonal shows too.
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    for (int column = 1; column <= VideoBuffer::kColumns; ++column) {
      Cell& cell = screen.buffer().At(column, row);
      cell.ch = static_cast<uint8_t>('A' + (column + row) % 26);
      cell.attr = static_cast<uint8_t>((column * 7 + row * 3) % 256);
    }
  }
}

void ExpectSameScreen(const VideoBuffer& actual, const VideoBuffer& expected) {
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    EXPECT_EQ(actual.RowText(row), expected.RowText(row)) << "text of row " << row;
    EXPECT_EQ(actual.RowAttrs(row), expected.RowAttrs(row)) << "attributes of row " << row;
  }
}

// The interior is columns 11 to 29 and rows 6 to 9, which the tests below rely on. The three
// attributes differ so that a part drawn in the wrong one is noticed.
WindowLayout StatusLayout() {
  WindowLayout layout;
  layout.area = {10, 5, 30, 10};
  layout.window_attr = 0x1F;
  layout.frame_attr = 0x1E;
  layout.title_attr = 0x2F;
  layout.title = " Status ";
  return layout;
}

TEST(Window, FrameTitleShadowAndRestore) {
  ScriptedConsole console;
  Screen screen(console);
  screen.SetShadows(true);
  PaintPattern(screen);
  const VideoBuffer before = screen.buffer();

  screen.OpenWindow(StatusLayout());
  // A reference, unlike the copy above: it follows the screen through the later calls.
  const VideoBuffer& b = screen.buffer();

  // Top line: corners, horizontal line, and the title centred over the 19 inner columns
  // (19/2 - 8/2 + 1 = inner column 6, screen column 16).
  std::string top = before.RowText(5);
  // Positions in RowText count from 0: index 9 is screen column 10, and the 21 characters are the
  // window's full width, corners included.
  top.replace(9, 21, "\xD5" + std::string(19, '\xCD') + "\xB8");
  top.replace(15, 8, " Status ");
  EXPECT_EQ(b.RowText(5), top);
  for (int column = 10; column <= 30; ++column) {
    const bool title = column >= 16 && column <= 23;
    EXPECT_EQ(b.At(column, 5).attr, title ? 0x2F : 0x1E) << "column " << column;
  }
  for (int row = 6; row <= 9; ++row) {
    EXPECT_EQ(b.RowText(row).substr(9, 21), "\xB3" + std::string(19, ' ') + "\xB3");
    EXPECT_EQ(b.At(10, row).attr, 0x1E);
    EXPECT_EQ(b.At(11, row).attr, 0x1F);
    EXPECT_EQ(b.At(30, row).attr, 0x1E);
  }
  EXPECT_EQ(b.RowText(10).substr(9, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");

  // Shadow: row 11 from column 12 to 32, and columns 31-32 from row 6 to 11, keep their
  // characters in 0x07; the cells next to it are untouched.
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    for (int column = 1; column <= VideoBuffer::kColumns; ++column) {
      const bool in_window = column >= 10 && column <= 30 && row >= 5 && row <= 10;
      if (in_window) continue;
      const bool shadow = (row == 11 && column >= 12 && column <= 32) ||
                          ((column == 31 || column == 32) && row >= 6 && row <= 11);
      EXPECT_EQ(b.At(column, row).ch, before.At(column, row).ch) << column << "," << row;
      EXPECT_EQ(b.At(column, row).attr, shadow ? 0x07 : before.At(column, row).attr)
          << column << "," << row;
    }
  }

  // The interior is the text area, in the window's attribute, cursor at its top left.
  const Rect area = screen.TextArea();
  // The text area is given in screen coordinates but the cursor within the area, so cursor 1, 1
  // stands at screen column 11, row 6.
  EXPECT_EQ(area.left, 11);
  EXPECT_EQ(area.top, 6);
  EXPECT_EQ(area.right, 29);
  EXPECT_EQ(area.bottom, 9);
  EXPECT_EQ(screen.text_attr(), 0x1F);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);

  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), before);
  EXPECT_EQ(screen.window_depth(), 0);
}

TEST(Window, NoShadowWhenShadowsAreOff) {
  ScriptedConsole console;
  Screen screen(console);
  PaintPattern(screen);
  const VideoBuffer before = screen.buffer();
  screen.OpenWindow(StatusLayout());
  // Row 11 and column 31 are where the shadow of this window would fall.
  EXPECT_EQ(screen.buffer().RowAttrs(11), before.RowAttrs(11));
  EXPECT_EQ(screen.buffer().At(31, 6).attr, before.At(31, 6).attr);
  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), before);
}

TEST(Window, TitleWiderThanTheWindowIsCut) {
  ScriptedConsole console;
  Screen screen(console);
  WindowLayout layout = StatusLayout();
  layout.area = {10, 5, 17, 8};  // 6 inner columns
  layout.title = "ABCDEFGHIJ";
  screen.OpenWindow(layout);
  // The literal is split after \xD5 because A to F are hex digits and would otherwise be read as
  // part of the escape. The title's first six letters stay and fill the line between the corners.
  EXPECT_EQ(screen.buffer().RowText(5).substr(9, 8), "\xD5" "ABCDEF" "\xB8");
}

TEST(Window, NestedWindowsRestoreTextAreaAttributeAndCursor) {
  ScriptedConsole console;
  Screen screen(console);
  screen.SetShadows(true);
  PaintPattern(screen);
  const VideoBuffer original = screen.buffer();

  screen.OpenWindow(StatusLayout());
  screen.WriteLine("first line");
  screen.Write("abc");
  // Copied after the writes, so closing the inner window must bring back the text written in the
  // outer one, not just its empty interior.
  const VideoBuffer with_outer = screen.buffer();
  const Rect outer_area = screen.TextArea();

  WindowLayout inner;
  inner.area = {20, 8, 50, 14};  // overlaps the outer window and its shadow
  inner.window_attr = 0x4E;
  inner.frame_attr = 0x4E;
  inner.title_attr = 0x4F;
  inner.title = " Error! ";
  screen.OpenWindow(inner);
  EXPECT_EQ(screen.window_depth(), 2);
  EXPECT_EQ(screen.text_attr(), 0x4E);
  screen.WriteLine("inside");

  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), with_outer);
  EXPECT_EQ(screen.text_attr(), 0x1F);
  // WriteLine moved the cursor to row 2, and the three letters of "abc" moved it on to column 4.
  EXPECT_EQ(screen.cursor_column(), 4);
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.TextArea().left, outer_area.left);
  EXPECT_EQ(screen.TextArea().bottom, outer_area.bottom);

  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), original);
  EXPECT_EQ(screen.text_attr(), 0x07);
  EXPECT_EQ(screen.TextArea().right, VideoBuffer::kColumns);
}

TEST(Window, CloseRestoresOnlyWhatTheWindowCovered) {
  ScriptedConsole console;
  Screen screen(console);
  screen.SetShadows(true);
  PaintPattern(screen);
  screen.OpenWindow(StatusLayout());
  // Columns 10-11 of row 11 lie beside the shadow: a write there while the window is
  // open must survive its closing.
  screen.Fill({10, 11, 11, 11}, 'Z', 0x33);
  screen.CloseWindow();
  EXPECT_EQ(screen.buffer().At(10, 11), (Cell{'Z', 0x33}));
  EXPECT_EQ(screen.buffer().At(11, 11), (Cell{'Z', 0x33}));
}

TEST(Window, WindowAndShadowAtTheScreenEdgeAreClipped) {
  ScriptedConsole console;
  Screen screen(console);
  screen.SetShadows(true);
  PaintPattern(screen);
  const VideoBuffer before = screen.buffer();
  WindowLayout layout = StatusLayout();
  // The window ends in the screen's last cell, so its shadow would fall on columns 81 and 82 and
  // row 26, which do not exist.
  layout.area = {60, 20, 80, 25};
  screen.OpenWindow(layout);
  EXPECT_EQ(screen.buffer().At(80, 25).ch, 0xBE);
  EXPECT_EQ(screen.buffer().At(59, 25).attr, before.At(59, 25).attr);
  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), before);
}

TEST(Window, ExplodingOpenEndsLikeAPlainOpen) {
  // Both settings are compared with a plain open, so a trace of a smaller growing frame left
  // inside the window would show as a difference.
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "cleared" : "not cleared");
    WindowLayout layout = StatusLayout();
    layout.area = {22, 9, 58, 15};
    layout.clear = clear;

    ScriptedConsole plain_console;
    Screen plain(plain_console);
    plain.SetShadows(true);
    PaintPattern(plain);
    plain.OpenWindow(layout);

    ScriptedConsole exploding_console;
    Screen exploding(exploding_console);
    exploding.SetShadows(true);
    exploding.SetExploding(true);
    PaintPattern(exploding);
    const VideoBuffer before = exploding.buffer();
    exploding.OpenWindow(layout);

    ExpectSameScreen(exploding.buffer(), plain.buffer());
    EXPECT_EQ(plain_console.pauses(), 0);
    EXPECT_GT(exploding_console.pauses(), 3);
    // The growing frames were shown, each smaller than the window.
    EXPECT_EQ(exploding_console.last().At(22, 9), before.At(22, 9));
    exploding.CloseWindow();
    ExpectSameScreen(exploding.buffer(), before);
  }
}

TEST(Text, WritesAreClippedToTheWindow) {
  ScriptedConsole console;
  Screen screen(console);
  screen.OpenWindow(StatusLayout());  // interior columns 11-29, rows 6-9
  const VideoBuffer opened = screen.buffer();

  // Column 15 is screen column 25, which leaves five cells up to column 29; the frame at column 30
  // must stay.
  screen.WriteAt(15, 1, "0123456789", 0x70);
  EXPECT_EQ(screen.buffer().RowText(6).substr(10, 20), std::string(14, ' ') + "01234\xB3");
  // The letters for columns -2, -1 and 0 are dropped, so "def" starts at column 1 instead of the
  // whole text being moved in.
  screen.WriteAt(-2, 2, "abcdef", 0x70);
  EXPECT_EQ(screen.buffer().RowText(7).substr(9, 5), "\xB3" "def ");
  // Rows 0 and 5 of the four-row interior are where the frame's top and bottom lines stand, screen
  // rows 5 and 10.
  screen.WriteAt(1, 0, "above", 0x70);
  screen.WriteAt(1, 5, "below", 0x70);
  EXPECT_EQ(screen.buffer().RowText(5), opened.RowText(5));
  EXPECT_EQ(screen.buffer().RowText(10), opened.RowText(10));

  // Write is cut like WriteAt: from column 17 of 19 only three letters fit.
  screen.GotoXY(17, 3);
  screen.Write("overflowing");
  EXPECT_EQ(screen.buffer().RowText(8).substr(26, 4), "ove\xB3");
  EXPECT_EQ(screen.buffer().At(30, 8).attr, 0x1E);
}

TEST(Text, CentredText) {
  struct Case {
    const char* name;
    bool in_window;
    std::string text;
    int expected_column;  // screen column of the first character
    std::string expected;  // what stands there
  };
  const std::string long_text(100, 'x');
  // A text wider than the area would get a start left of it, such as 35/2 - 100/2 + 1 = -32, and
  // is put at column 1 and cut at the right edge instead. On the whole screen "Thanks" gets 80/2 -
  // 6/2 + 1 = 38.
  const Case cases[] = {
      // Inner width 35: 35/2 - 27/2 + 1 = 5, screen column 23 + 4.
      {"status line", true, "Reading configuration file.", 27, "Reading configuration file."},
      {"even length", true, "ab", 39, "ab"},
      {"exactly the width", true, std::string(35, 'w'), 23, std::string(35, 'w')},
      {"wider than the window", true, long_text, 23, std::string(35, 'x') + "\xB3"},
      {"whole screen", false, "Thanks", 38, "Thanks"},
      {"wider than the screen", false, long_text, 1, std::string(80, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    Screen screen(console);
    if (c.in_window) {
      WindowLayout layout = StatusLayout();
      layout.area = {22, 9, 58, 15};
      screen.OpenWindow(layout);
    }
    screen.WriteCentered(2, c.text, 0x4F);
    const int row = c.in_window ? 11 : 2;
    EXPECT_EQ(screen.buffer().RowText(row).substr(c.expected_column - 1, c.expected.size()),
              c.expected);
    EXPECT_EQ(screen.buffer().At(c.expected_column, row).attr, 0x4F);
    // The cell before the text is checked only if it lies inside the area; at the left edge it
    // would be the frame, or column 0 on the whole screen.
    if (c.expected_column > (c.in_window ? 23 : 1)) {
      EXPECT_EQ(screen.buffer().At(c.expected_column - 1, row).ch, ' ');
    }
  }
}

TEST(Text, WriteLineScrollsTheWindowAtItsLastRow) {
  ScriptedConsole console;
  Screen screen(console);
  WindowLayout layout = StatusLayout();
  layout.area = {10, 5, 30, 9};  // three interior rows, 6 to 8
  // Without a title the top line is a plain frame line, as compared below.
  layout.title.clear();
  screen.OpenWindow(layout);
  screen.SetTextAttr(0x1A);
  // Ending a line in the last row scrolls at once. "three" pushes "one" out and "four" pushes
  // "two" out, which leaves "three", "four" and an empty row with the cursor in it.
  for (const char* line : {"one", "two", "three", "four"}) screen.WriteLine(line);

  const auto inner = [&](int row) { return screen.buffer().RowText(row).substr(10, 19); };
  EXPECT_EQ(inner(6), "three" + std::string(14, ' '));
  EXPECT_EQ(inner(7), "four" + std::string(15, ' '));
  EXPECT_EQ(inner(8), std::string(19, ' '));
  // The row that scrolled in takes the current text attribute, not the window's 0x1F.
  EXPECT_EQ(screen.buffer().At(11, 8).attr, 0x1A);
  EXPECT_EQ(screen.buffer().RowText(5).substr(9, 21), "\xD5" + std::string(19, '\xCD') + "\xB8");
  EXPECT_EQ(screen.buffer().RowText(9).substr(9, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(Text, EveryByteIsAGlyph) {
  ScriptedConsole console;
  Screen screen(console);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  const std::string bytes("\x01\x0D\x0A\x1A\x00\xFF", 6);
  screen.WriteAt(1, 1, bytes, 0x07);
  EXPECT_EQ(screen.buffer().RowText(1).substr(0, 6), bytes);
  // Had the bytes 0x0D and 0x0A moved the cursor, the rest would have landed in row 2.
  EXPECT_EQ(screen.buffer().RowText(2), std::string(80, ' '));
}

TEST(Text, ClearAreaUsesTheTextAttribute) {
  ScriptedConsole console;
  Screen screen(console);
  PaintPattern(screen);
  screen.OpenWindow(StatusLayout());
  screen.Write("text");
  screen.SetTextAttr(0x4E);
  screen.ClearArea();
  for (int row = 6; row <= 9; ++row) {
    EXPECT_EQ(screen.buffer().RowText(row).substr(10, 19), std::string(19, ' '));
    // Column 29 is the last one inside the frame, so the clearing reached the right edge, in the
    // new attribute instead of the window's 0x1F.
    EXPECT_EQ(screen.buffer().At(29, row).attr, 0x4E);
  }
  EXPECT_EQ(screen.cursor_column(), 1);
}

// A window reaching past the screen's edges: clearing and writing keep to the cells that
// are on the screen, counted from the window's own interior.
TEST(Text, WindowsPastTheScreenEdgesClipThere) {
  ScriptedConsole console;
  Screen screen(console);
  PaintPattern(screen);
  const VideoBuffer before = screen.buffer();
  WindowLayout layout = StatusLayout();
  layout.area = {-5, -3, 10, 4};  // interior columns -4 to 9, rows -2 to 3
  screen.OpenWindow(layout);
  screen.SetTextAttr(0x4E);
  screen.ClearArea();
  screen.WriteAt(1, 3, "off the top", 0x70);
  // Row 4 of the interior is screen row 1, and column 1 is screen column -4. The letters "a" to
  // "e" fall on columns -4 to 0 and are lost, and "f" stands in column 1. The row above, used for
  // "off the top", is screen row 0.
  screen.WriteAt(1, 4, "abcdefghijkl", 0x70);
  EXPECT_EQ(screen.buffer().RowText(1).substr(0, 10), "fghijkl  \xB3");
  EXPECT_EQ(screen.buffer().At(7, 1).attr, 0x70);
  EXPECT_EQ(screen.buffer().At(8, 1).attr, 0x4E);
  EXPECT_EQ(screen.buffer().RowText(3).substr(0, 10), std::string(9, ' ') + "\xB3");
  EXPECT_EQ(screen.buffer().RowText(3).substr(10), before.RowText(3).substr(10));

  // Opened on top of the first window, which is still open, hence the two closes at the end.
  layout.area = {70, 22, 90, 30};  // interior columns 71 to 89, rows 23 to 29
  screen.OpenWindow(layout);
  screen.WriteAt(5, 3, "0123456789", 0x70);
  // Centring uses all 19 inner columns, not the ten on the screen: 19/2 - 7/2 + 1 = 7 is screen
  // column 77, so only "cent" is visible.
  screen.WriteCentered(2, "centred", 0x70);
  EXPECT_EQ(screen.buffer().RowText(25).substr(69), "\xB3" "    012345");
  EXPECT_EQ(screen.buffer().RowText(24).substr(69), "\xB3" "      cent");
  screen.CloseWindow();
  screen.CloseWindow();
  ExpectSameScreen(screen.buffer(), before);
}

}  // namespace
}  // namespace talvorn
