#pragma once
// The editor's rules without a screen: which item is highlighted, tagging, moving the
// tagged entries, the deletion and clearing marks, and whether anything was done that
// may lead to rewriting. The editor window shows the model and turns keys into its
// commands; the messages a command calls for are the window's business.
#include <optional>
#include <string>
#include <vector>

#include "model/conference_list.h"

namespace talvorn {

class EditorModel {
 public:
  enum class TagResult { kTagged, kUntagged, kMarked, kListFull };
  enum class MoveResult { kMoved, kNoTags, kBadPosition };

  // The list shows `item_count` items, but never more than `conferences` holds: entries
  // beyond the count stay hidden and in place, and a count beyond the list must not
  // reach past its end.
  EditorModel(ConferenceList& conferences, TagList& tag_list, int item_count,
              bool deletions_allowed);

  int item_count() const { return static_cast<int>(positions_.size()); }
  // Item n (from 1) is the entry at position n - 1.
  const ConferenceEntry& Entry(int item) const { return *positions_.at(Index(item)); }
  int TagSlot(int item) const;  // from 1; 0 when not tagged

  // The item under the highlight bar, from 1. Commands act on it and leave it where
  // their rule says; one that moves it past the last item puts it back on item 1.
  int highlight() const { return highlight_; }
  void SetHighlight(int item) { highlight_ = item; }

  bool changes_made() const { return changes_made_; }

  TagResult ToggleTag();
  MoveResult MoveTagged();
  // False when deletions are not allowed (nothing happens, nothing is said).
  bool ToggleDelete();
  void ToggleClear();

  int tagged_count() const { return static_cast<int>(tag_list_.tags.size()); }
  int deleted_count() const { return deleted_; }
  int cleared_count() const { return cleared_; }

  // The item of conference `number` (its position now, from 0); a number past the end
  // gives the last item. None for an empty list.
  std::optional<int> ItemOfNumber(long long number) const;
  // The next item after `after` whose name holds `text` without regard to case,
  // wrapping round to `after` itself last. Cleared entries show no name and are not
  // found. None when no item matches or the text is empty.
  std::optional<int> FindName(const std::string& text, int after) const;

 private:
  size_t Index(int item) const { return static_cast<size_t>(item - 1); }
  bool OnItem() const { return highlight_ >= 1 && highlight_ <= item_count(); }
  void Untag(ConferenceRef entry);
  void Advance();
  // Marks the entry (Deleted or Cleared, the other mark dropped) or removes its own mark.
  void ToggleMark(bool ConferenceEntry::*mark, bool ConferenceEntry::*other);
  void Recount();

  ConferenceList& conferences_;
  TagList& tag_list_;
  bool deletions_allowed_;
  std::vector<ConferenceRef> positions_;
  int highlight_ = 1;
  bool changes_made_ = false;
  int deleted_ = 0;
  int cleared_ = 0;
};

}  // namespace talvorn
