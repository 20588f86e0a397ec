/*
 * Turns editing commands into changes on the shared conference list and tag list. positions_ holds
 * list iterators in display order, so an item number leads to its entry without a walk; a move
 * relinks the list and then rebuilds that table. Commands act on the highlighted item and change
 * an entry's Tagged flag together with the tag list, so that the two agree.
 */
#include "model/editor_model.h"

#include <algorithm>
#include <cctype>

#include "platform/dos_path.h"

namespace talvorn {
namespace {

// Case folds across the letters of code page 437 (é and É, ñ and Ñ), as DOS upper-cases.
char Folded(char ch) { return UpperCaseCp437(ch); }

bool HoldsText(const std::string& name, const std::string& text) {
  return std::search(name.begin(), name.end(), text.begin(), text.end(),
                     [](char a, char b) { return Folded(a) == Folded(b); }) != name.end();
}

}  // namespace

EditorModel::EditorModel(ConferenceList& conferences, TagList& tag_list, int item_count,
                         bool deletions_allowed)
    : conferences_(conferences), tag_list_(tag_list), deletions_allowed_(deletions_allowed) {
  // A negative count becomes 0 before the cast, which would otherwise make it huge. With 10
  // conferences, -1 shows none and 12 shows 10.
  const size_t shown = std::min(static_cast<size_t>(std::max(item_count, 0)), conferences.size());
  positions_.reserve(shown);
  for (auto it = conferences.begin(); positions_.size() < shown; ++it) positions_.push_back(it);
  Recount();
}

void EditorModel::Recount() {
  deleted_ = 0;
  cleared_ = 0;
  for (const ConferenceRef& entry : positions_) {
    deleted_ += entry->Deleted ? 1 : 0;
    cleared_ += entry->Cleared ? 1 : 0;
  }
}

// The slot is found by searching the tag list, so it shifts as tags go: once the first is
// untagged, slot 3 becomes 2. An item outside the list makes at() throw.
int EditorModel::TagSlot(int item) const {
  const auto& tags = tag_list_.tags;
  const auto found = std::find(tags.begin(), tags.end(), positions_.at(Index(item)));
  return found == tags.end() ? 0 : static_cast<int>(found - tags.begin()) + 1;
}

void EditorModel::Untag(ConferenceRef entry) {
  auto& tags = tag_list_.tags;
  tags.erase(std::remove(tags.begin(), tags.end(), entry), tags.end());
  entry->Tagged = false;
}

void EditorModel::Advance() {
  ++highlight_;
  if (highlight_ > item_count()) highlight_ = 1;
}

EditorModel::TagResult EditorModel::ToggleTag() {
  if (!OnItem()) return TagResult::kMarked;  // an empty list
  changes_made_ = true;                      // even when nothing changes
  const ConferenceRef entry = positions_[Index(highlight_)];
  if (entry->Deleted || entry->Cleared) return TagResult::kMarked;
  if (entry->Tagged) {
    Untag(entry);
    return TagResult::kUntagged;
  }
  // Tested after the untag branch, so that a full list can still give up a tag.
  if (tag_list_.Full()) return TagResult::kListFull;
  tag_list_.tags.push_back(entry);
  entry->Tagged = true;
  Advance();
  return TagResult::kTagged;
}

EditorModel::MoveResult EditorModel::MoveTagged() {
  if (tag_list_.tags.empty()) return MoveResult::kNoTags;
  if (!OnItem()) return MoveResult::kBadPosition;
  changes_made_ = true;  // even when the position is refused
  const ConferenceRef insert_before = positions_[Index(highlight_)];
  // The target has to stay put while the others are linked in before it, so it cannot be one of
  // the moved entries.
  if (insert_before->Tagged) return MoveResult::kBadPosition;
  // Splicing relinks the entries without moving them in memory, so every reference to
  // them (the tag list's included) stays valid.
  for (const ConferenceRef moved : tag_list_.tags) {
    // Each entry goes directly before the same target, which keeps the tagging order: in A B C D
    // with D then B tagged and A highlighted, the list becomes D A B C, then D B A C.
    conferences_.splice(insert_before, conferences_, moved);
    moved->Tagged = false;
  }
  tag_list_.Clear();
  // The shown count is saved before the table is cleared, since the table's size is its only
  // record.
  const size_t shown = positions_.size();
  positions_.clear();
  for (auto it = conferences_.begin(); positions_.size() < shown; ++it) positions_.push_back(it);
  Recount();
  return MoveResult::kMoved;
}

void EditorModel::ToggleMark(bool ConferenceEntry::*mark, bool ConferenceEntry::*other) {
  if (!OnItem()) return;
  const ConferenceRef entry = positions_[Index(highlight_)];
  if ((*entry).*mark) {
    (*entry).*mark = false;
    Advance();
  } else {
    (*entry).*mark = true;
    (*entry).*other = false;
    changes_made_ = true;
    // A marked entry cannot stay tagged. When the mark costs it its tag, the highlight stays on it
    // instead of advancing.
    if (entry->Tagged) {
      Untag(entry);
    } else {
      Advance();
    }
  }
  Recount();
}

bool EditorModel::ToggleDelete() {
  if (!deletions_allowed_) return false;
  ToggleMark(&ConferenceEntry::Deleted, &ConferenceEntry::Cleared);
  return true;
}

void EditorModel::ToggleClear() {
  ToggleMark(&ConferenceEntry::Cleared, &ConferenceEntry::Deleted);
}

std::optional<int> EditorModel::ItemOfNumber(long long number) const {
  // Numbers start at 0 and items at 1: with 10 items, number 4 gives item 5, 50 gives 10 and -3
  // gives 1.
  if (positions_.empty()) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(number + 1, 1, item_count()));
}

std::optional<int> EditorModel::FindName(const std::string& text, int after) const {
  if (text.empty() || positions_.empty()) return std::nullopt;
  const int count = item_count();
  const int start = std::clamp(after, 1, count);
  for (int step = 1; step <= count; ++step) {
    // With 5 items and a start of 4, the order is 5, 1, 2, 3, 4.
    const int item = (start - 1 + step) % count + 1;
    const ConferenceEntry& entry = *positions_[Index(item)];
    if (!entry.Cleared && HoldsText(entry.Name, text)) return item;
  }
  return std::nullopt;
}

}  // namespace talvorn
