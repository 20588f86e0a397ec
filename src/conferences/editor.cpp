/*
 * Runs the full-screen list in which the operator tags, moves, deletes and clears conferences.
 * Each pass of the loop indexes the list afresh, lets the pick list return a command, and applies
 * that command to the highlighted item. Edits go straight into the conference list and tag list of
 * the run state; the files on disk are not touched here. The loop ends with true for processing,
 * or false for a quit or a lost terminal.
 */
#include "conferences/editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "driver/main_screen.h"
#include "driver/program_keys.h"
#include "screen/prompt.h"

namespace talvorn {
namespace {

constexpr PickColours kListColours = {0x1F, 0x1C, 0x20, 0x70, 0x07, 0x0F, 0x0F};
constexpr PickOptions kListOptions = {.columns = 2, .wrap = true};

// Text already as wide as asked is returned whole, never cut: at width 5, "7. " becomes "  7. ".
std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

class ConferenceEditor {
 public:
  explicit ConferenceEditor(RunState& state) : state_(state), screen_(state.screen) {}

  bool Run();

 private:
  // Item n is the entry at position n - 1. The pick list is told to show
  // NewConferenceCount items, but never more than the list holds: entries beyond the
  // count stay hidden, and a count beyond the list must not reach past its end.
  void IndexPositions();
  int item_count() const { return static_cast<int>(positions_.size()); }
  // Does no range check, so callers must first make sure that item lies between 1 and
  // item_count().
  ConferenceRef EntryAt(int item) const { return positions_[static_cast<size_t>(item - 1)]; }

  std::string ConferenceItemText(int item) const;
  void ToggleTag(int item);
  void MoveTagged(int item);
  void ToggleDelete(int item);
  void ToggleClear(int item);

  // Marks the entry (Deleted or Cleared, the other mark dropped) or removes its own mark.
  void ToggleMark(int item, bool ConferenceEntry::*mark, bool ConferenceEntry::*other);
  void Untag(ConferenceRef entry);
  int TagSlot(ConferenceRef entry) const;  // from 1; 0 when not tagged
  void ShowError(const std::string& title, const std::vector<std::string>& lines);
  bool ConfirmQuit();

  RunState& state_;
  Screen& screen_;
  // Gives access by item number to a linked list that can only be walked. It is out of date once
  // entries have been moved, until IndexPositions runs again.
  std::vector<ConferenceRef> positions_;
  // Counts from 1. The toggles may push it one past the last item; Run brings it back to the top
  // before the next pass.
  int highlight_ = 1;
  int first_ = 1;
};

void ConferenceEditor::IndexPositions() {
  const size_t shown = std::min<size_t>(state_.NewConferenceCount, state_.conferences.size());
  positions_.clear();
  positions_.reserve(shown);
  for (auto it = state_.conferences.begin(); positions_.size() < shown; ++it) {
    positions_.push_back(it);
  }
}

// The slot is the place in the tag list, so it is also the order in which entries will be moved.
// Slots close up: when slot 2 of 3 is untagged, the old slot 3 becomes 2.
int ConferenceEditor::TagSlot(ConferenceRef entry) const {
  const auto& tags = state_.tag_list.tags;
  const auto found = std::find(tags.begin(), tags.end(), entry);
  return found == tags.end() ? 0 : static_cast<int>(found - tags.begin()) + 1;
}

// The number shown is the current position counted from 0, not the old number, so it changes as
// entries move. For example, item 13 tagged third reads "( 3) 12. " and then the name. Deleted and
// cleared are tested before tagged, and a cleared entry shows no name.
std::string ConferenceEditor::ConferenceItemText(int item) const {
  if (item < 1 || item > item_count()) return {};
  const ConferenceEntry& entry = *EntryAt(item);
  const std::string number = PadLeft(std::to_string(item - 1) + ". ", 5);
  if (entry.Deleted) return "(*D)" + number + entry.Name;
  if (entry.Cleared) return "(*C)" + number;
  if (entry.Tagged) {
    return "(" + PadLeft(std::to_string(TagSlot(EntryAt(item))), 2) + ")" + number + entry.Name;
  }
  return "(  )" + number + entry.Name;
}

// The Tagged flag and the tag list must agree, so both are changed here. The remaining tags keep
// their order, which MoveTagged relies on.
void ConferenceEditor::Untag(ConferenceRef entry) {
  auto& tags = state_.tag_list.tags;
  tags.erase(std::remove(tags.begin(), tags.end(), entry), tags.end());
  entry->Tagged = false;
}

void ConferenceEditor::ToggleTag(int item) {
  state_.ChangesMade = true;
  const ConferenceRef entry = EntryAt(item);
  // Marked entries cannot be tagged, and ToggleMark drops the tag of an entry it marks, so within
  // the editor no entry is both tagged and marked.
  if (entry->Deleted || entry->Cleared) return;
  if (entry->Tagged) {
    Untag(entry);
  } else if (!state_.tag_list.Full()) {
    state_.tag_list.tags.push_back(entry);
    entry->Tagged = true;
    // Steps on so that repeated presses tag successive entries; untagging leaves the highlight
    // where it is.
    ++highlight_;
  } else {
    ShowError(" Tagging Error! ",
              {"", " Sorry, you will have to untag a previous selection.  Our tag limit is",
               " set at 99 areas.", "                            Press any key....."});
  }
}

// Puts the tagged entries directly before the chosen one, in the order they were tagged. With the
// list 0 1 2 3 4, tags on 3 and then 1, and 4 chosen, the result is 0 2 3 1 4. The chosen entry is
// the fixed point of the move, so it may not be tagged itself.
void ConferenceEditor::MoveTagged(int item) {
  const ConferenceRef insert_before = EntryAt(item);
  if (insert_before->Tagged) {
    ShowError(" Insert Error! ",
              {"", " Uh, I don't think I'll do that!   Please select another insert position.", "",
               "                            Press any key....."});
    return;
  }
  // Splicing relinks the entries without moving them in memory, so every reference to
  // them (the tag list's included) stays valid.
  for (const ConferenceRef moved : state_.tag_list.tags) {
    state_.conferences.splice(insert_before, state_.conferences, moved);
    moved->Tagged = false;
  }
  // Emptied only after the loop, which is still walking this list while it drops the flags.
  state_.tag_list.Clear();
}

void ConferenceEditor::ToggleMark(int item, bool ConferenceEntry::*mark,
                                  bool ConferenceEntry::*other) {
  const ConferenceRef entry = EntryAt(item);
  if ((*entry).*mark) {
    (*entry).*mark = false;
    ++highlight_;
    return;
  }
  (*entry).*mark = true;
  (*entry).*other = false;
  state_.ChangesMade = true;
  // An entry that loses its tag keeps the highlight; otherwise the highlight moves on, ready to
  // mark the next one.
  if (entry->Tagged) {
    Untag(entry);
  } else {
    ++highlight_;
  }
}

void ConferenceEditor::ToggleDelete(int item) {
  // Without room for deletions, as found when the board's configuration was read, the delete
  // command does nothing.
  if (!state_.DeletionsAllowed) return;
  ToggleMark(item, &ConferenceEntry::Deleted, &ConferenceEntry::Cleared);
}

void ConferenceEditor::ToggleClear(int item) {
  ToggleMark(item, &ConferenceEntry::Cleared, &ConferenceEntry::Deleted);
}

void ConferenceEditor::ShowError(const std::string& title, const std::vector<std::string>& lines) {
  WindowLayout layout;
  layout.area = Rect{3, 8, 77, 17};
  layout.window_attr = 0x4E;
  layout.frame_attr = 0x4E;
  layout.title_attr = 0x4F;
  layout.title = title;
  screen_.OpenWindow(layout);
  for (const std::string& line : lines) screen_.WriteLine(line);
  screen_.WaitKey();
  screen_.CloseWindow();
}

bool ConferenceEditor::ConfirmQuit() {
  // Run has switched the exploding effect off; it is on for this window alone and off again before
  // returning.
  screen_.SetExploding(true);
  WindowLayout layout;
  layout.area = Rect{22, 9, 58, 15};
  layout.window_attr = 0x4F;
  layout.frame_attr = 0x4F;
  layout.title_attr = 0x4F;
  layout.title = " Exit Request ";
  screen_.OpenWindow(layout);
  screen_.WriteCentered(2, "All changes will be lost!", 0x4E);
  const bool quit = AskYesNo(screen_, 2, 4, "    Abort program (Y/N)", 0x4F, false);
  screen_.CloseWindow();
  screen_.SetExploding(false);
  return quit;
}

bool ConferenceEditor::Run() {
  highlight_ = 1;
  first_ = 1;
  state_.ChangesMade = false;

  WriteMemoryFigure(state_);
  screen_.SetExploding(false);
  WindowLayout list_window;
  list_window.area = Rect{1, 2, 80, 24};
  list_window.window_attr = 0x1F;
  list_window.frame_attr = 0x1F;
  list_window.title_attr = 0x2F;
  screen_.OpenWindow(list_window);

  const auto item_text = [this](int item) { return ConferenceItemText(item); };
  for (;;) {
    // Rebuilt on every pass because an insert changes which entry stands at which position.
    IndexPositions();
    const PickCommand command =
        RunPickList(screen_, state_.ProgramKeyTable, kListOptions, item_count(), item_text,
                    kListColours, highlight_, first_);
    // An empty list has no item to act on; only leaving and the no-tags message remain.
    const bool on_item = highlight_ >= 1 && highlight_ <= item_count();
    switch (command) {
      case kCommandTag:
        if (on_item) ToggleTag(highlight_);
        break;
      case kCommandInsert:
        if (state_.tag_list.tags.empty()) {
          ShowError(" Insert Error! ",
                    {"", " You will have to tag something in order to do an insert!", "",
                     "                            Press any key....."});
        } else if (on_item) {
          MoveTagged(highlight_);
          state_.ChangesMade = true;
        }
        break;
      case kCommandDelete:
        if (on_item) ToggleDelete(highlight_);
        break;
      case kCommandClear:
        if (on_item) ToggleClear(highlight_);
        break;
      case kPickQuit:
        // This break leaves only the switch, so an operator who declines goes back to the list
        // with all edits intact. With no changes made, the quit needs no confirmation.
        if (state_.ChangesMade && !ConfirmQuit()) break;
        screen_.CloseWindow();
        return false;
      case kPickInputClosed:
        // The terminal has gone: leave as a quit, never as a request to process.
        screen_.CloseWindow();
        return false;
      case kCommandProcess:
        screen_.CloseWindow();
        return true;
      default:
        break;
    }
    // Wraps to the top: with 5 items, tagging the fifth moves the highlight to 6 and from there to
    // 1.
    if (highlight_ > item_count()) {
      highlight_ = 1;
      first_ = 1;
    }
  }
}

}  // namespace

// Nothing is rolled back on false: the edits are still in state, and the caller must not process
// them.
bool EditConferences(RunState& state) {
  ConferenceEditor editor(state);
  return editor.Run();
}

}  // namespace talvorn
