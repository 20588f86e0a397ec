/*
 * Checks the test console itself: it hands out the scripted keys in order, keeps the screen as it
 * stood at a key read, and once the keys are gone either throws or reports ended input.
 */
#include "screen/scripted_console.h"

#include <gtest/gtest.h>

#include "screen/screen.h"

namespace talvorn {
namespace {

TEST(ScriptedConsole, RunningOutOfKeysThrowsWithTheScreen) {
  ScriptedConsole console({kKeyEnter});
  Screen screen(console);
  screen.WriteAt(1, 3, "Waiting here", 0x07);
  EXPECT_EQ(screen.ReadKey(), kKeyEnter);
  try {
    screen.ReadKey();
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("Waiting here"), std::string::npos);
  }
  // The read that threw kept its screen as well: one for Enter, one for the failed read.
  EXPECT_EQ(console.screens_at_keys().size(), 2u);
}

TEST(ScriptedConsole, EndedInputAfterTheKeys) {
  ScriptedConsole console({'a'});
  console.EndInputAfterKeys();
  Screen screen(console);
  EXPECT_EQ(screen.ReadKey(), KeyWord{'a'});
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
}

TEST(ScriptedConsole, KeepsWhatWasShown) {
  ScriptedConsole console({'a'});
  Screen screen(console);
  screen.WriteAt(1, 1, "one", 0x07);
  screen.Refresh();
  screen.WriteAt(1, 1, "two", 0x07);
  // "two" is only in the screen's buffer so far; the console gets it with the next ReadKey.
  EXPECT_EQ(console.last().RowText(1).substr(0, 3), "one");
  screen.ReadKey();
  EXPECT_EQ(console.screens_at_keys().back().RowText(1).substr(0, 3), "two");
  EXPECT_EQ(console.last().RowText(1).substr(0, 3), "two");
  screen.SetCursorVisible(false);
  EXPECT_FALSE(console.cursor_visible());
}

}  // namespace
}  // namespace talvorn
