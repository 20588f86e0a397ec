#include "app/list/editor.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/list/editor_keys.h"
#include "model/editor_model.h"
#include "screen/prompt.h"
#include "screen/text_wrap.h"

namespace talvorn {
namespace {

constexpr PickColours kListColours = {0x1F, 0x1C, 0x20, 0x70, 0x07, 0x0F, 0x0F};
constexpr Rect kListArea = {1, 2, 80, 24};
constexpr uint8_t kListAttr = 0x1F;
// Digits typed within this of each other make one number.
constexpr int64_t kDigitPauseMs = 1000;
// A conference name holds at most 25 characters; a longer text is never found.
constexpr size_t kFindTextMax = 25;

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

constexpr uint8_t kPreviewAttr = 0x70;
constexpr uint8_t kPreviewTitleAttr = 0x7F;
constexpr Rect kPreviewArea = {2, 3, 79, 23};
constexpr const char* kPreviewKeys = " arrows, PgUp, PgDn, Home, End scroll; Esc closes ";
constexpr const char* kNothingChanges[] = {
    "Nothing changes: no conference is moved, deleted or cleared yet.",
    "F10 now ends Talvorn as Esc does, and no file is written.",
};

constexpr uint8_t kFindAttr = 0x30;
constexpr uint8_t kFindTitleAttr = 0x3F;
constexpr Rect kFindArea = {16, 10, 65, 14};
constexpr const char* kFindLabel = " Name holds: ";
// The last text, shown selected: typing replaces it, Enter looks for it again.
constexpr uint8_t kFindSelectedAttr = 0x1F;
constexpr const char* kFindHint = " Enter finds, Ctrl-U clears, Esc closes.";
constexpr const char* kFindNone = " No conference name holds this text.";

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Mouse reporting for as long as the list is open, however it is left.
class MouseReporting {
 public:
  MouseReporting(Console& console, bool on) : console_(console), on_(on) {
    if (on_) console_.SetMouseReporting(true);
  }
  ~MouseReporting() {
    if (on_) console_.SetMouseReporting(false);
  }
  MouseReporting(const MouseReporting&) = delete;
  MouseReporting& operator=(const MouseReporting&) = delete;

 private:
  Console& console_;
  bool on_;
};

class ConferenceEditor {
 public:
  explicit ConferenceEditor(const EditorSession& session)
      : session_(session),
        screen_(session.screen),
        model_(session.conferences, session.tag_list, session.item_count,
               session.deletions_allowed) {}

  EditorResult Run();

 private:
  std::string ConferenceItemText(int item) const;
  void DrawFrameLine(int highlight) const;
  void GoToDigit(int digit);
  void ShowHelp();
  void ShowPreview();
  void Find(bool again);
  void ShowError(const std::string& title, const std::vector<std::string>& lines);
  bool ConfirmQuit();
  bool ConfirmProcess();
  // How long the digits typed so far may wait for the next one; 0 when none wait.
  int64_t DigitWaitLeft();

  const EditorSession& session_;
  Screen& screen_;
  EditorModel model_;
  int first_ = 1;
  std::string typed_number_;
  int64_t last_digit_ms_ = 0;
  int typed_item_ = 0;
  std::string find_text_;
};

std::string ConferenceEditor::ConferenceItemText(int item) const {
  if (item < 1 || item > model_.item_count()) return {};
  const ConferenceEntry& entry = model_.Entry(item);
  const std::string number = PadLeft(std::to_string(item - 1) + ". ", 5);
  if (entry.Deleted) return "(*D)" + number + entry.Name;
  if (entry.Cleared) return "(*C)" + number;
  if (entry.Tagged) {
    return "(" + PadLeft(std::to_string(model_.TagSlot(item)), 2) + ")" + number + entry.Name;
  }
  return "(  )" + number + entry.Name;
}

// The list window's bottom frame: the highlighted conference's number and the count,
// the digits of a number while it is typed, the counts of the marks, and where help is.
void ConferenceEditor::DrawFrameLine(int highlight) const {
  const int row = kListArea.bottom;
  screen_.WriteOnScreen(kListArea.left + 1, row, std::string(78, '\xCD'), kListAttr);
  const int count = model_.item_count();
  // Conferences count from 0, so the last of 1000 is #999.
  std::string text = count > 0 ? " #" + std::to_string(highlight - 1) + " of " + std::to_string(count) + " "
                               : " no conferences ";
  if (!typed_number_.empty() && highlight == typed_item_) text += "\xCD Go to " + typed_number_ + "_ ";
  const auto add = [&text](const char* name, int number) {
    if (number > 0) text += "\xCD " + std::string(name) + " " + std::to_string(number) + " ";
  };
  add("Tagged", model_.tagged_count());
  add("Deleted", model_.deleted_count());
  add("Cleared", model_.cleared_count());
  const std::string help = " F1 Help ";
  const int help_column = kListArea.right - 10;
  text.resize(std::min(text.size(), static_cast<size_t>(help_column - (kListArea.left + 2) - 1)));
  screen_.WriteOnScreen(kListArea.left + 2, row, text, kListAttr);
  screen_.WriteOnScreen(help_column, row, help, kListAttr);
}

int64_t ConferenceEditor::DigitWaitLeft() {
  if (typed_number_.empty() || model_.highlight() != typed_item_) return 0;
  return std::max<int64_t>(1, kDigitPauseMs - (screen_.NowMs() - last_digit_ms_));
}

void ConferenceEditor::GoToDigit(int digit) {
  const int64_t now = screen_.NowMs();
  if (now - last_digit_ms_ > kDigitPauseMs || model_.highlight() != typed_item_) {
    typed_number_.clear();
  }
  last_digit_ms_ = now;
  // Beyond six digits every number is past the end already.
  if (typed_number_.size() < 6) typed_number_ += static_cast<char>('0' + digit);
  const std::optional<int> item = model_.ItemOfNumber(std::stoll(typed_number_));
  if (!item) return;
  model_.SetHighlight(*item);
  typed_item_ = *item;
}

void ConferenceEditor::ShowHelp() {
  const WindowLayout layout = FramedWindow(kHelpArea, kHelpAttr, kHelpTitleAttr, " Keys of the conference list ");
  screen_.OpenWindow(layout);
  int row = 1;
  for (const char* line : kHelpLines) screen_.WriteAt(1, row++, line, kHelpAttr);
  screen_.DiscardTypedAhead();
  for (;;) {
    const std::optional<KeyWord> key = screen_.ReadKey();
    if (!key || *key == kKeyEsc || *key == kKeyF1) break;
  }
  screen_.CloseWindow();
}

// What F10 would do with the list as it stands, in a window that scrolls; it changes
// nothing. Lines longer than the window go on under themselves: nothing is cut off.
void ConferenceEditor::ShowPreview() {
  if (!session_.preview) return;
  const int rows = kPreviewArea.bottom - kPreviewArea.top - 1;
  const int width = kPreviewArea.right - kPreviewArea.left - 1;
  // One column is the margin each line is drawn with.
  // With nothing changed F10 rewrites nothing: it ends as Esc does.
  const std::vector<std::string> lines =
      model_.changes_made() ? WrapLines(session_.preview(), static_cast<size_t>(width - 1))
                            : WrapLines({std::begin(kNothingChanges), std::end(kNothingChanges)},
                                        static_cast<size_t>(width - 1));
  const WindowLayout layout = FramedWindow(kPreviewArea, kPreviewAttr, kPreviewTitleAttr, " What F10 will do ");
  screen_.OpenWindow(layout);
  const int last_top = std::max(0, static_cast<int>(lines.size()) - rows);
  int top = 0;
  for (;;) {
    for (int row = 0; row < rows; ++row) {
      const size_t index = static_cast<size_t>(top + row);
      std::string text = index < lines.size() ? " " + lines[index] : std::string();
      text.resize(static_cast<size_t>(width), ' ');
      screen_.WriteAt(1, row + 1, text, kPreviewAttr);
    }
    const std::string where = " " + std::to_string(std::min(top + rows, static_cast<int>(lines.size()))) + "/" +
                              std::to_string(lines.size()) + " ";
    screen_.WriteOnScreen(kPreviewArea.left + 1, kPreviewArea.bottom, std::string(width, '\xCD'), kPreviewAttr);
    screen_.WriteOnScreen(kPreviewArea.left + 2, kPreviewArea.bottom, where, kPreviewAttr);
    screen_.WriteOnScreen(kPreviewArea.right - 1 - static_cast<int>(std::string_view(kPreviewKeys).size()),
                          kPreviewArea.bottom, kPreviewKeys, kPreviewAttr);
    const std::optional<KeyWord> key = screen_.ReadKey();
    if (!key || *key == kKeyEsc || *key == kKeyF2) break;
    switch (*key) {
      case kKeyUp: case kKeyCtrlE: case kKeyCtrlW: case kKeyWheelUp: top -= 1; break;
      case kKeyDown: case kKeyCtrlX: case kKeyCtrlZ: case kKeyWheelDown: top += 1; break;
      case kKeyPgUp: case kKeyCtrlR: top -= rows; break;
      case kKeyPgDn: case kKeyCtrlC: top += rows; break;
      case kKeyHome: top = 0; break;
      case kKeyEnd: top = last_top; break;
      default: break;
    }
    top = std::clamp(top, 0, last_top);
  }
  screen_.CloseWindow();
}

// The find prompt: a line for the text and a line that says what happened. `again`
// looks for the last text first and opens the prompt only when it is not found. The
// prompt opens with the last text selected, so that typing starts a new one.
void ConferenceEditor::Find(bool again) {
  if (again && !find_text_.empty()) {
    if (const std::optional<int> item = model_.FindName(find_text_, model_.highlight())) {
      model_.SetHighlight(*item);
      return;
    }
  }
  const WindowLayout layout = FramedWindow(kFindArea, kFindAttr, kFindTitleAttr, " Find a conference ");
  screen_.OpenWindow(layout);
  const int width = kFindArea.right - kFindArea.left - 1;
  std::string message = again && !find_text_.empty() ? kFindNone : kFindHint;
  bool selected = !find_text_.empty();
  screen_.SetCursorVisible(true);
  for (;;) {
    const std::string label = kFindLabel;
    std::string rest(static_cast<size_t>(width) - label.size() - find_text_.size(), ' ');
    screen_.WriteAt(1, 1, label, kFindAttr);
    screen_.WriteAt(static_cast<int>(label.size()) + 1, 1, find_text_, selected ? kFindSelectedAttr : kFindAttr);
    screen_.WriteAt(static_cast<int>(label.size() + find_text_.size()) + 1, 1, rest, kFindAttr);
    std::string note = message;
    note.resize(static_cast<size_t>(width), ' ');
    screen_.WriteAt(1, 3, note, kFindAttr);
    screen_.GotoXY(static_cast<int>(label.size() + find_text_.size()) + 1, 1);
    const std::optional<KeyWord> key = screen_.ReadKey();
    if (!key || *key == kKeyEsc) break;
    const bool was_selected = std::exchange(selected, false);
    if (*key == kKeyEnter || *key == kKeyF3) {
      const std::optional<int> item = model_.FindName(find_text_, model_.highlight());
      if (item) {
        model_.SetHighlight(*item);
        break;
      }
      message = kFindNone;
    } else if (*key == kKeyCtrlU || (*key == kKeyBackspace && was_selected)) {
      find_text_.clear();
      message = kFindHint;
    } else if (*key == kKeyBackspace) {
      if (!find_text_.empty()) find_text_.pop_back();
      message = kFindHint;
    } else if (*key >= 0x20 && *key <= 0xFF && *key != 0x7F) {
      if (was_selected) find_text_.clear();
      if (find_text_.size() < kFindTextMax) find_text_ += static_cast<char>(*key);
      message = kFindHint;
    }
  }
  screen_.SetCursorVisible(false);
  screen_.CloseWindow();
}

void ConferenceEditor::ShowError(const std::string& title, const std::vector<std::string>& lines) {
  const WindowLayout layout = FramedWindow(Rect{3, 8, 77, 17}, 0x4E, 0x4F, title);
  screen_.OpenWindow(layout);
  for (const std::string& line : lines) screen_.WriteLine(line);
  screen_.WaitKey();
  screen_.CloseWindow();
}

bool ConferenceEditor::ConfirmQuit() {
  screen_.SetExploding(true);
  const WindowLayout layout = FramedWindow(Rect{22, 9, 58, 15}, 0x4F, 0x4F, " Exit Request ");
  screen_.OpenWindow(layout);
  screen_.WriteCentered(2, "All changes will be lost!", 0x4E);
  const bool quit = AskYesNo(screen_, 2, 4, "    Abort program (Y/N)", 0x4F, false);
  screen_.CloseWindow();
  screen_.SetExploding(false);
  return quit;
}

// Asked after a click on "F10-Process" only; the key itself processes at once.
bool ConferenceEditor::ConfirmProcess() {
  const WindowLayout layout = FramedWindow(Rect{22, 9, 58, 15}, 0x1F, 0x2F, " Process ");
  screen_.OpenWindow(layout);
  screen_.WriteCentered(2, "The board's files are rewritten.", 0x1F);
  const bool process = AskYesNo(screen_, 3, 4, "Process the changes? (Y/N)", 0x1F, false);
  screen_.CloseWindow();
  return process;
}

EditorResult ConferenceEditor::Run() {
  if (session_.write_memory_figure) session_.write_memory_figure();
  screen_.SetExploding(false);
  WindowLayout list_window;
  list_window.area = kListArea;
  list_window.window_attr = kListAttr;
  list_window.frame_attr = kListAttr;
  list_window.title_attr = 0x2F;
  screen_.OpenWindow(list_window);
  const MouseReporting mouse(screen_.console(), session_.mouse);

  PickOptions options;
  options.columns = 2;
  options.wrap = true;
  options.double_click_key = kKeySpace;
  bool shown = false;
  options.after_draw = [this, &shown](int highlight, int) {
    DrawFrameLine(highlight);
    // Keys typed while the opening windows grew were aimed at a list not yet seen.
    if (!std::exchange(shown, true)) screen_.DiscardTypedAhead();
  };
  const auto item_text = [this](int item) { return ConferenceItemText(item); };
  const auto leave = [this](bool process) {
    screen_.CloseWindow();
    return EditorResult{process, model_.changes_made()};
  };
  for (;;) {
    int highlight = model_.highlight();
    // While a number is being typed its digits show on the frame, until the pause that
    // ends it.
    options.key_wait_ms = DigitWaitLeft();
    const PickCommand command = RunPickList(screen_, session_.keys, options, model_.item_count(),
                                            item_text, kListColours, highlight, first_);
    model_.SetHighlight(highlight);
    if (command >= kCommandDigit0 && command <= kCommandDigit0 + 9) {
      GoToDigit(command - kCommandDigit0);
      continue;
    }
    if (command == kPickTimeout) {
      typed_number_.clear();
      continue;
    }
    typed_item_ = 0;
    switch (command) {
      case kCommandTag:
        if (model_.ToggleTag() == EditorModel::TagResult::kListFull) {
          ShowError(" Tagging Error! ",
                    {"", " Sorry, you will have to untag a previous selection.  Our tag limit is",
                     " set at 99 areas.", "                            Press any key....."});
        }
        break;
      case kCommandInsert:
        switch (model_.MoveTagged()) {
          case EditorModel::MoveResult::kNoTags:
            ShowError(" Insert Error! ",
                      {"", " You will have to tag something in order to do an insert!", "",
                       "                            Press any key....."});
            break;
          case EditorModel::MoveResult::kBadPosition:
            ShowError(" Insert Error! ",
                      {"",
                       " Uh, I don't think I'll do that!   Please select another insert "
                       "position.",
                       "", "                            Press any key....."});
            break;
          case EditorModel::MoveResult::kMoved:
            break;
        }
        break;
      case kCommandDelete:
        model_.ToggleDelete();
        break;
      case kCommandClear:
        model_.ToggleClear();
        break;
      case kCommandHelp:
        ShowHelp();
        break;
      case kCommandFind:
        Find(false);
        break;
      case kCommandFindNext:
        Find(true);
        break;
      case kCommandPreview:
        ShowPreview();
        break;
      case kPickQuit:
        if (model_.changes_made() && !ConfirmQuit()) break;
        return leave(false);
      case kPickInputClosed:
        // The terminal has gone: leave as a quit, never as a request to process.
        return leave(false);
      case kCommandProcess:
        return leave(true);
      case kCommandProcessClicked:
        if (ConfirmProcess()) return leave(true);
        break;
      default:
        break;
    }
  }
}

}  // namespace

EditorResult EditConferences(const EditorSession& session) {
  ConferenceEditor editor(session);
  return editor.Run();
}

}  // namespace talvorn
