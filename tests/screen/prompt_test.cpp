/*
 * Runs AskYesNo on scripted keys and checks the answer it returns, that it takes the keys up to
 * that answer, and what stands on the screen while it waits for one.
 */
#include "screen/prompt.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/scripted_console.h"

namespace talvorn {
namespace {

TEST(AskYesNo, Answers) {
  struct Case {
    const char* name;
    std::vector<KeyWord> keys;
    bool ended;  // input ends after the keys
    bool default_answer;
    bool expected;
  };
  const Case cases[] = {
      {"Y", {'Y'}, false, false, true},
      {"y", {'y'}, false, false, true},
      {"N", {'N'}, false, true, false},
      {"n", {'n'}, false, true, false},
      {"Enter gives the default N", {kKeyEnter}, false, false, false},
      {"Enter gives the default Y", {kKeyEnter}, false, true, true},
      {"other keys are ignored", {'x', kKeyEsc, kKeyF10, kKeySpace, 'Y'}, false, false, true},
      {"ended input gives the default", {'x'}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console(c.keys);
    if (c.ended) console.EndInputAfterKeys();
    Screen screen(console);
    EXPECT_EQ(AskYesNo(screen, 2, 4, "Abort?", 0x4F, c.default_answer), c.expected);
    // Ignored keys must be consumed on the way to the answer, so a key left over would mean the
    // prompt returned too early.
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST(AskYesNo, ShowsThePromptWithTheDefault) {
  ScriptedConsole console({'n'});
  Screen screen(console);
  WindowLayout layout;
  layout.area = {22, 9, 58, 15};
  layout.window_attr = layout.frame_attr = layout.title_attr = 0x4F;
  screen.OpenWindow(layout);
  AskYesNo(screen, 2, 4, "    Abort program (Y/N)", 0x4F, false);
  const std::string shown = "    Abort program (Y/N) [N] ";
  const VideoBuffer& seen = console.screens_at_keys().front();
  // The window's interior starts at column 23, row 10, so position 2, 4 is screen column 24, row
  // 13. RowText counts from 0, which makes that index 23.
  EXPECT_EQ(seen.RowText(13).substr(23, shown.size()), shown);
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(seen.At(24 + static_cast<int>(i), 13).attr, 0x4F);
}

}  // namespace
}  // namespace talvorn
