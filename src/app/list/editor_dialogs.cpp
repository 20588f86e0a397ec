/*
 * Draws the editor's small windows over the list: each function opens its window, writes into it,
 * waits for a key or an answer, and closes it again before returning. The two questions hand the
 * answer back and leave acting on it to the editor.
 */
#include "app/list/editor_dialogs.h"

#include <optional>

#include "screen/prompt.h"

namespace talvorn {
namespace {

constexpr uint8_t kHelpAttr = 0x30;
constexpr uint8_t kHelpTitleAttr = 0x3F;
constexpr Rect kHelpArea = {4, 3, 77, 23};
// What every key of the list does; the interior holds 72 columns and 19 rows, and a
// line ends a column short of the frame.
constexpr const char* kHelpLines[] = {
    " Space        tag or untag the conference (tags are numbered in order)",
    " Ins, Alt-I   move the tagged conferences in front of the highlighted",
    "              conference",
    " Del, Alt-D   mark for deletion, or take the mark back",
    " Ctrl-L,      mark for clearing (messages erased, name replaced),",
    "   Alt-C      or take the mark back",
    " F10          process the changes; F2 first shows what that will do",
    " Esc          quit without changing anything",
    " 0 to 9       go to the conference of that number; digits typed",
    "              within a second add up (6, 3, 7 goes to 637)",
    " /, Ctrl-F    find a conference by a part of its name; F3 finds the",
    "              next one; in its window Ctrl-U clears the text",
    " arrows, PgUp, PgDn, Home, End, and Ctrl-E/W, Ctrl-X/Z, Ctrl-S, Ctrl-D,",
    " Ctrl-R, Ctrl-C, Ctrl-Q R, Ctrl-Q C   move the highlight",
    " Mouse        a click highlights, a double click tags, the wheel",
    "              scrolls, a click on a key of the bottom line acts as it",
    " Without Alt, press Esc and then the letter within a third of a second.",
    " Enter does nothing here: only F10 processes.",
    "                      F1 or Esc closes this help",
};

}  // namespace

void ShowEditorHelp(Screen& screen) {
  const WindowLayout layout = FramedWindow(kHelpArea, kHelpAttr, kHelpTitleAttr, " Keys of the conference list ");
  screen.OpenWindow(layout);
  int row = 1;
  for (const char* line : kHelpLines) screen.WriteAt(1, row++, line, kHelpAttr);
  // Drops keys pressed before the text was up; an Esc among them would close the help unread.
  screen.DiscardTypedAhead();
  for (;;) {
    const std::optional<KeyWord> key = screen.ReadKey();
    // An empty read ends the help as Esc does; without that the loop would go on with no key to
    // act on.
    if (!key || *key == kKeyEsc || *key == kKeyF1) break;
  }
  screen.CloseWindow();
}

// The wording is the caller's, with its blank lines and the request for a key. The frame leaves 73
// columns and 8 rows for it.
void ShowEditorError(Screen& screen, const std::string& title, const std::vector<std::string>& lines) {
  const WindowLayout layout = FramedWindow(Rect{3, 8, 77, 17}, 0x4E, 0x4F, title);
  screen.OpenWindow(layout);
  for (const std::string& line : lines) screen.WriteLine(line);
  screen.WaitKey();
  screen.CloseWindow();
}

bool ConfirmQuit(Screen& screen) {
  screen.SetExploding(true);
  const WindowLayout layout = FramedWindow(Rect{22, 9, 58, 15}, 0x4F, 0x4F, " Exit Request ");
  screen.OpenWindow(layout);
  screen.WriteCentered(2, "All changes will be lost!", 0x4E);
  const bool quit = AskYesNo(screen, 2, 4, "    Abort program (Y/N)", 0x4F, false);
  screen.CloseWindow();
  // Run turned the effect off for the list, so it has to be off again before the editor opens
  // another window.
  screen.SetExploding(false);
  return quit;
}

// Comes up whether or not anything was changed, as the editor does not look at changes_made before
// asking.
bool ConfirmProcess(Screen& screen) {
  const WindowLayout layout = FramedWindow(Rect{22, 9, 58, 15}, 0x1F, 0x2F, " Process ");
  screen.OpenWindow(layout);
  screen.WriteCentered(2, "The board's files are rewritten.", 0x1F);
  const bool process = AskYesNo(screen, 3, 4, "Process the changes? (Y/N)", 0x1F, false);
  screen.CloseWindow();
  return process;
}

}  // namespace talvorn
