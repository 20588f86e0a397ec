/*
 * Runs the conference list: each pass of the loop in Run shows the list, takes one command from
 * RunPickList and hands it to the model, a dialog or the find prompt. The model keeps the marks
 * and the highlight, while the editor keeps what the screen needs and the number being typed. The
 * highlight goes to the pick list as a local and is stored back before a command acts on it. The
 * result tells the caller whether to process and whether something changed.
 */
#include "app/list/editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/list/editor_dialogs.h"
#include "app/list/editor_keys.h"
#include "app/list/find_prompt.h"
#include "app/list/preview_window.h"
#include "model/editor_model.h"

namespace talvorn {
namespace {

constexpr PickColours kListColours = {0x1F, 0x1C, 0x20, 0x70, 0x07, 0x0F, 0x0F};
constexpr Rect kListArea = {1, 2, 80, 24};
constexpr uint8_t kListAttr = 0x1F;
// Digits typed within this of each other make one number.
constexpr int64_t kDigitPauseMs = 1000;

// A text already `width` long or longer comes back whole, so conference 1000 widens its column
// instead of losing digits.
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
  void Find(bool again);
  // How long the digits typed so far may wait for the next one; 0 when none wait.
  int64_t DigitWaitLeft();

  // Held by reference, so the session has to outlive the editor; EditConferences keeps the editor
  // inside its own call.
  const EditorSession& session_;
  Screen& screen_;
  EditorModel model_;
  int first_ = 1;
  std::string typed_number_;
  int64_t last_digit_ms_ = 0;
  // The item the last typed digit led to; 0 stands for none, as items count from 1.
  int typed_item_ = 0;
  FindPrompt find_;
};

// Builds the text of one item. Items count from 1 and conferences from 0, so an unmarked item 8
// reads "(  )  7. " and its name. One mark shows at most: deleted goes before cleared, and cleared
// before tagged. A cleared entry is shown without its name.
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
  // The help starts at column 70 and this text at column 3, so at most 66 characters are kept:
  // they end at column 68 and leave one frame cell before the help.
  text.resize(std::min(text.size(), static_cast<size_t>(help_column - (kListArea.left + 2) - 1)));
  screen_.WriteOnScreen(kListArea.left + 2, row, text, kListAttr);
  screen_.WriteOnScreen(help_column, row, help, kListAttr);
}

void ConferenceEditor::Find(bool again) {
  if (const std::optional<int> item = find_.Find(screen_, model_, again)) model_.SetHighlight(*item);
}

int64_t ConferenceEditor::DigitWaitLeft() {
  if (typed_number_.empty() || model_.highlight() != typed_item_) return 0;
  // Kept at 1 or more, because 0 means that no digits wait: 1200 ms after the last digit the
  // difference is -200, and the 1 ms given instead lets the list time out and drop the number.
  return std::max<int64_t>(1, kDigitPauseMs - (screen_.NowMs() - last_digit_ms_));
}

// Adds a digit to the number and goes there at once: 6, 3, 7 typed quickly try 6, then 63, then
// 637. A late digit, or one typed after the highlight moved, starts afresh. The text holds one to
// six digits when it is converted, so std::stoll can neither fail nor overflow.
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
  // Each way out goes through here, so the list window is closed and changes_made is carried even
  // on a quit. EditOnScreen looks at changes_made first: F10 on an untouched list counts as
  // unchanged.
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
    // Stored before any command runs: a find starts from the model's highlight, and GoToDigit
    // compares it with typed_item_.
    model_.SetHighlight(highlight);
    if (command >= kCommandDigit0 && command <= kCommandDigit0 + 9) {
      GoToDigit(command - kCommandDigit0);
      continue;
    }
    if (command == kPickTimeout) {
      // The pause is over. With the text empty DigitWaitLeft gives 0, so the next pass asks for no
      // timed wait.
      typed_number_.clear();
      continue;
    }
    // Any other command ends a number in progress; the next digit then finds no match and starts a
    // new one.
    typed_item_ = 0;
    switch (command) {
      case kCommandTag:
        if (model_.ToggleTag() == EditorModel::TagResult::kListFull) {
          ShowEditorError(screen_, " Tagging Error! ",
                    {"", " Sorry, you will have to untag a previous selection.  Our tag limit is",
                     " set at 99 areas.", "                            Press any key....."});
        }
        break;
      case kCommandInsert:
        switch (model_.MoveTagged()) {
          case EditorModel::MoveResult::kNoTags:
            ShowEditorError(screen_, " Insert Error! ",
                      {"", " You will have to tag something in order to do an insert!", "",
                       "                            Press any key....."});
            break;
          case EditorModel::MoveResult::kBadPosition:
            ShowEditorError(screen_, " Insert Error! ",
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
        ShowEditorHelp(screen_);
        break;
      case kCommandFind:
        Find(false);
        break;
      case kCommandFindNext:
        Find(true);
        break;
      case kCommandPreview:
        if (session_.preview) ShowPreviewWindow(screen_, model_.changes_made(), session_.preview);
        break;
      case kPickQuit:
        // Answering no goes back to the list with the marks kept; with nothing changed, Esc leaves
        // without asking.
        if (model_.changes_made() && !ConfirmQuit(screen_)) break;
        return leave(false);
      case kPickInputClosed:
        // The terminal has gone: leave as a quit, never as a request to process.
        return leave(false);
      case kCommandProcess:
        return leave(true);
      case kCommandProcessClicked:
        if (ConfirmProcess(screen_)) return leave(true);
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
