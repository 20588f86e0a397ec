#include "edit_plan.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace talvorn::bench {
namespace {

constexpr KeyWord kAltI = 0x1700;
constexpr KeyWord kAltD = 0x2000;
constexpr KeyWord kAltC = 0x2E00;

// The conference list's geometry: the list window's interior holds 2 columns of 39
// characters on screen rows 3 to 23, from column 2; the highlighted item is drawn in 0x70.
constexpr int kFirstRow = 3;
constexpr int kLastRow = 23;
constexpr int kFirstColumn = 2;
constexpr int kItemWidth = 39;
constexpr int kListColumns = 2;
constexpr int kPageItems = 42;
constexpr uint8_t kHighlightAttr = 0x70;

}  // namespace

EditPlan MakeEditPlan(int count, bool deletions) {
  if (count < 100) throw std::invalid_argument("the benchmark's edits need 100 conferences or more");
  EditPlan plan;
  std::set<int> used;
  // The wanted position, or the next one not used yet.
  const auto take = [&](int position) {
    while (used.count(position) != 0) position = (position + 1) % count;
    used.insert(position);
    return position;
  };
  const int insert_position = take(count / 10);
  plan.insert_before = static_cast<uint16_t>(insert_position);

  struct Mark {
    int position;
    KeyWord key;
  };
  std::vector<Mark> marks;
  if (deletions) {
    for (int k = 0; k < 10; ++k) marks.push_back({take(count * (2 * k + 1) / 20), kAltD});
  }
  for (int k = 0; k < 5; ++k) marks.push_back({take(count * (8 * k + 3) / 40), kAltC});
  std::vector<int> tagged;
  for (int k = 0; k < 20; ++k) tagged.push_back(take(count * (30 + k) / 50));

  // Marks and tags in one pass down the list, then the move; nothing changes places
  // before the move, so positions are old numbers until then.
  for (const int position : tagged) marks.push_back({position, kKeySpace});
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.position < b.position; });
  for (const Mark& mark : marks) {
    plan.actions.push_back({mark.position + 1, mark.key});
    if (mark.key == kAltD) plan.deleted.push_back(static_cast<uint16_t>(mark.position));
    if (mark.key == kAltC) plan.cleared.push_back(static_cast<uint16_t>(mark.position));
    if (mark.key == kKeySpace) plan.moved.push_back(static_cast<uint16_t>(mark.position));
  }
  plan.actions.push_back({insert_position + 1, kAltI});
  return plan;
}

std::string CheckEdits(const EditPlan& plan, const ConferenceList& list) {
  const std::set<uint16_t> deleted(plan.deleted.begin(), plan.deleted.end());
  const std::set<uint16_t> cleared(plan.cleared.begin(), plan.cleared.end());
  const std::set<uint16_t> moved(plan.moved.begin(), plan.moved.end());
  std::vector<uint16_t> order;
  for (const ConferenceEntry& entry : list) {
    const uint16_t number = entry.OldNumber;
    if (entry.Tagged) return "conference " + std::to_string(number) + " is still tagged";
    if (entry.Deleted != (deleted.count(number) != 0)) {
      return "conference " + std::to_string(number) + " is " + (entry.Deleted ? "" : "not ") +
             "marked for deletion";
    }
    if (entry.Cleared != (cleared.count(number) != 0)) {
      return "conference " + std::to_string(number) + " is " + (entry.Cleared ? "" : "not ") +
             "marked for clearing";
    }
    order.push_back(number);
  }
  // Expected order: the old order without the moved ones, with the moved ones in tag
  // order in front of the insert position.
  std::vector<uint16_t> expected;
  for (uint16_t number = 0; number < order.size(); ++number) {
    if (moved.count(number) != 0) continue;
    if (number == plan.insert_before) expected.insert(expected.end(), plan.moved.begin(), plan.moved.end());
    expected.push_back(number);
  }
  if (order != expected) {
    const auto differ = std::mismatch(order.begin(), order.end(), expected.begin(), expected.end());
    return "the list's order differs at position " +
           std::to_string(differ.first - order.begin());
  }
  return {};
}

std::optional<int> HighlightedItem(const VideoBuffer& buffer) {
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (int slot = 0; slot < kListColumns; ++slot) {
      const int column = kFirstColumn + slot * kItemWidth;
      if (buffer.At(column, row).attr != kHighlightAttr) continue;
      if (buffer.At(column, row).ch != '(') continue;
      // "(  )  7. Name": the position follows the 4-character mark.
      std::string text;
      for (int c = column + 4; c < column + kItemWidth; ++c) text += static_cast<char>(buffer.At(c, row).ch);
      const size_t start = text.find_first_not_of(' ');
      const size_t end = text.find('.', start);
      if (start == std::string::npos || end == std::string::npos || end == start) return std::nullopt;
      try {
        return std::stoi(text.substr(start, end - start)) + 1;
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

PlanKeys::PlanKeys(EditPlan plan, int item_count) : plan_(std::move(plan)), item_count_(item_count) {}

KeyWord PlanKeys::Next(const VideoBuffer& buffer) {
  // Reaching any item takes a few dozen keys; far more means the list does not move as
  // expected, and the run must stop rather than wander.
  if (++keys_ > 200 + 100L * static_cast<long>(plan_.actions.size())) {
    throw std::runtime_error("the edits took too many keys; the highlight is not where expected");
  }
  if (process_sent_) {
    ++waits_after_process_;
    return kKeyEnter;
  }
  if (next_action_ == plan_.actions.size()) {
    process_sent_ = true;
    return kKeyF10;
  }
  const std::optional<int> highlight = HighlightedItem(buffer);
  if (!highlight) {
    std::string screen;
    for (int row = 1; row <= VideoBuffer::kRows; ++row) screen += buffer.RowText(row) + "\n";
    throw std::runtime_error("the conference list is not on the screen:\n" + screen);
  }
  const EditAction& action = plan_.actions[next_action_];
  if (*highlight == action.item) {
    ++next_action_;
    return action.key;
  }
  if (*highlight > action.item) return kKeyHome;
  const int distance = action.item - *highlight;
  // A page down keeps the highlight's row only while a whole page follows the view.
  if (distance >= kPageItems && *highlight + 2 * kPageItems <= item_count_) return kKeyPgDn;
  if (distance >= kListColumns) return kKeyDown;
  return kKeyRight;
}

std::vector<std::string> TmuxKeyNames(const std::vector<KeyWord>& keys) {
  std::vector<std::string> names;
  for (const KeyWord key : keys) {
    switch (key) {
      case kKeySpace: names.push_back("Space"); break;
      case kAltI: names.push_back("M-i"); break;
      case kAltD: names.push_back("M-d"); break;
      case kAltC: names.push_back("M-c"); break;
      case kKeyF10: names.push_back("F10"); break;
      case kKeyEnter: names.push_back("Enter"); break;
      case kKeyHome: names.push_back("Home"); break;
      case kKeyEnd: names.push_back("End"); break;
      case kKeyUp: names.push_back("Up"); break;
      case kKeyDown: names.push_back("Down"); break;
      case kKeyLeft: names.push_back("Left"); break;
      case kKeyRight: names.push_back("Right"); break;
      case kKeyPgUp: names.push_back("PPage"); break;
      case kKeyPgDn: names.push_back("NPage"); break;
      case kKeyEsc: names.push_back("Escape"); break;
      default: throw std::invalid_argument("no tmux name for key " + std::to_string(key));
    }
  }
  return names;
}

}  // namespace talvorn::bench
