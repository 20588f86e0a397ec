/*
 * Drives the editor's model of the conference list through tagging, moving, marking and searching,
 * with no screen involved. The fixture fills a list, builds the model over it, and lets a test
 * reach the model with -> and the list and tags with a dot. Items count from 1 while old numbers
 * count from 0, so in a new list item 3 has old number 2. Most actions work on the highlighted
 * item and may move the highlight on, which is why tests set it again between steps.
 */
#include "model/editor_model.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace talvorn {
namespace {

struct Fixture {
  // An item_count of -1 stands for the number of names. The model is built last because it takes
  // its counts from the list when constructed.
  explicit Fixture(std::vector<std::string> names, int item_count = -1, bool deletions = true) {
    for (size_t i = 0; i < names.size(); ++i) {
      ConferenceEntry entry;
      entry.Name = names[i];
      // The old number records the starting position, so Order and Tags can show where entries
      // went after a move.
      entry.OldNumber = static_cast<uint16_t>(i);
      list.push_back(entry);
    }
    model.emplace(list, tags, item_count < 0 ? static_cast<int>(names.size()) : item_count,
                  deletions);
  }
  explicit Fixture(int count, int item_count = -1, bool deletions = true)
      : Fixture(Names(count), item_count, deletions) {}
  static std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Conf " + std::to_string(i));
    return names;
  }
  std::vector<int> Order() const {
    std::vector<int> order;
    for (const ConferenceEntry& entry : list) order.push_back(entry.OldNumber);
    return order;
  }
  std::vector<int> Tags() const {
    std::vector<int> order;
    for (const ConferenceRef& ref : tags.tags) order.push_back(ref->OldNumber);
    return order;
  }
  EditorModel& operator*() { return *model; }
  EditorModel* operator->() { return &*model; }

  ConferenceList list;
  TagList tags;
  // Optional so that it can be built after the list is filled, and built again when a test changes
  // the list's marks directly.
  std::optional<EditorModel> model;
};

TEST(EditorModel, TagSlotsFollowTheOrderOfTagging) {
  Fixture m(10);
  // Tagging moves the highlight to the next item, so each pass has to set it anew.
  for (const int item : {3, 7, 5}) {
    m->SetHighlight(item);
    EXPECT_EQ(m->ToggleTag(), EditorModel::TagResult::kTagged);
    EXPECT_EQ(m->highlight(), item + 1);
  }
  EXPECT_EQ(m->TagSlot(7), 2);
  m->SetHighlight(3);
  EXPECT_EQ(m->ToggleTag(), EditorModel::TagResult::kUntagged);
  EXPECT_EQ(m->highlight(), 3);  // untagging leaves it
  // Items 7 and 5 remain, old numbers 6 and 4. The slots close up, so item 7 drops from slot 2 to
  // 1; slot 0 means not tagged.
  EXPECT_EQ(m.Tags(), (std::vector<int>{6, 4}));
  EXPECT_EQ(m->TagSlot(7), 1);
  EXPECT_EQ(m->TagSlot(3), 0);
  EXPECT_EQ(m->tagged_count(), 2);
  EXPECT_TRUE(m->changes_made());
}

TEST(EditorModel, TheTagListHoldsNinetyNine) {
  // With 101 entries, item 100 is not the last, so a highlight staying there cannot be confused
  // with one that went round to 1.
  Fixture m(101);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(m->ToggleTag(), EditorModel::TagResult::kTagged);
  EXPECT_EQ(m->ToggleTag(), EditorModel::TagResult::kListFull);
  EXPECT_EQ(m->highlight(), 100);
  EXPECT_EQ(m->tagged_count(), 99);
  EXPECT_FALSE(m->Entry(100).Tagged);
}

TEST(EditorModel, MarkedEntriesCannotBeTaggedButCountAsAChange) {
  Fixture m(2);
  m.list.front().Deleted = true;
  EXPECT_FALSE(m->changes_made());
  EXPECT_EQ(m->ToggleTag(), EditorModel::TagResult::kMarked);
  // The refusal still counts as a change, although no tag was set and the highlight did not move.
  EXPECT_TRUE(m->changes_made());
  EXPECT_EQ(m->highlight(), 1);
  EXPECT_EQ(m->tagged_count(), 0);
}

TEST(EditorModel, MovingPutsTheTagsInFrontOfTheHighlightInTagOrder) {
  Fixture m(10);
  for (const int item : {10, 2, 6}) {
    m->SetHighlight(item);
    m->ToggleTag();
  }
  m->SetHighlight(5);
  EXPECT_EQ(m->MoveTagged(), EditorModel::MoveResult::kMoved);
  // Items 10, 2 and 6 have old numbers 9, 1 and 5. They land in that order in front of old number
  // 4, which was item 5. The highlight stays at position 5 and so now shows another entry.
  EXPECT_EQ(m.Order(), (std::vector<int>{0, 2, 3, 9, 1, 5, 4, 6, 7, 8}));
  EXPECT_EQ(m->tagged_count(), 0);
  EXPECT_EQ(m->highlight(), 5);
  EXPECT_EQ(m->Entry(4).OldNumber, 9);  // items follow the new order
  for (const ConferenceEntry& entry : m.list) EXPECT_FALSE(entry.Tagged);

  m->SetHighlight(1);
  m->ToggleTag();
  // Tagging moved the highlight to item 2. Back on the one tagged entry, the move is refused and
  // the tag is kept.
  m->SetHighlight(1);
  EXPECT_EQ(m->MoveTagged(), EditorModel::MoveResult::kBadPosition);
  EXPECT_EQ(m.Tags(), (std::vector<int>{0}));

  Fixture none(5);
  EXPECT_EQ(none->MoveTagged(), EditorModel::MoveResult::kNoTags);
  EXPECT_FALSE(none->changes_made());
}

TEST(EditorModel, DeleteAndClearMarksExcludeEachOther) {
  Fixture m(5);
  EXPECT_TRUE(m->ToggleDelete());  // 1 deleted, on to 2
  m->SetHighlight(1);
  m->ToggleClear();  // deleted -> cleared
  EXPECT_TRUE(m->Entry(1).Cleared && !m->Entry(1).Deleted);
  EXPECT_EQ(m->highlight(), 2);
  EXPECT_EQ(m->deleted_count(), 0);
  EXPECT_EQ(m->cleared_count(), 1);

  m->SetHighlight(3);
  m->ToggleTag();
  m->SetHighlight(3);
  m->ToggleDelete();  // a tagged entry loses its tag; the highlight stays
  EXPECT_TRUE(m->Entry(3).Deleted && !m->Entry(3).Tagged);
  EXPECT_EQ(m->highlight(), 3);
  EXPECT_EQ(m->tagged_count(), 0);
  EXPECT_EQ(m->deleted_count(), 1);

  m->SetHighlight(5);
  m->ToggleClear();  // the last item: the highlight goes back to 1
  EXPECT_EQ(m->highlight(), 1);
}

TEST(EditorModel, UnmarkingIsNoChangeAndDeletionsCanBeOff) {
  Fixture fresh(std::vector<std::string>{"A", "B"});
  fresh.list.front().Deleted = true;
  fresh.list.back().Cleared = true;
  // The marks were set behind the first model's back, so a new one is built to count them.
  fresh.model.emplace(fresh.list, fresh.tags, 2, true);  // counts taken from the list
  EXPECT_EQ(fresh->deleted_count(), 1);
  EXPECT_EQ(fresh->cleared_count(), 1);
  // Unmarking also moves the highlight on, so the ToggleClear that follows acts on the second
  // entry. Had it stayed, the first would have been marked as cleared instead.
  fresh->ToggleDelete();
  fresh->ToggleClear();
  EXPECT_FALSE(fresh->changes_made());
  EXPECT_EQ(fresh->deleted_count() + fresh->cleared_count(), 0);

  // With deletions off, ToggleDelete returns false and leaves the mark, the highlight and the
  // change flag alone, while clearing still works.
  Fixture off(3, -1, /*deletions=*/false);
  EXPECT_FALSE(off->ToggleDelete());
  EXPECT_FALSE(off->Entry(1).Deleted);
  EXPECT_EQ(off->highlight(), 1);
  EXPECT_FALSE(off->changes_made());
  off->ToggleClear();
  EXPECT_TRUE(off->Entry(1).Cleared);
}

// The item count is the smaller of the list's size and the number asked for: 3 of 10, then 4 of 6.
TEST(EditorModel, ShowsNoMoreItemsThanTheListHolds) {
  Fixture fewer(3, 10);
  EXPECT_EQ(fewer->item_count(), 3);
  Fixture more(6, 4);
  EXPECT_EQ(more->item_count(), 4);
  Fixture empty(0, 10);
  EXPECT_EQ(empty->item_count(), 0);
  // With no items there is nothing to highlight. Tagging answers kMarked, but unlike a real marked
  // entry this is no change.
  EXPECT_EQ(empty->ToggleTag(), EditorModel::TagResult::kMarked);
  empty->ToggleDelete();
  empty->ToggleClear();
  EXPECT_FALSE(empty->changes_made());
  EXPECT_FALSE(empty->ItemOfNumber(3));
  EXPECT_FALSE(empty->FindName("Conf", 1));
}

TEST(EditorModel, ItemOfANumber) {
  Fixture m(1000);
  EXPECT_EQ(m->ItemOfNumber(0), 1);
  EXPECT_EQ(m->ItemOfNumber(637), 638);
  EXPECT_EQ(m->ItemOfNumber(999), 1000);
  // Conference n is item n + 1, and a number beyond the list gives the last item instead of
  // nothing.
  EXPECT_EQ(m->ItemOfNumber(1000), 1000);  // past the end: the last
  EXPECT_EQ(m->ItemOfNumber(999999), 1000);
}

TEST(EditorModel, FindsNamesWithoutRegardToCaseAndWraps) {
  Fixture m(std::vector<std::string>{"Sysop Chat", "Fidonet Echo", "Local Chat", "Games",
                                     "CHATTER box"});
  // The search starts after the given item, so the match in item 1 itself is passed over for item
  // 3. It goes round the end and tries the starting item last.
  EXPECT_EQ(m->FindName("chat", 1), 3);
  EXPECT_EQ(m->FindName("chat", 3), 5);
  EXPECT_EQ(m->FindName("chat", 5), 1);  // round to the start
  EXPECT_EQ(m->FindName("games", 4), 4);  // the highlighted item itself, last
  EXPECT_FALSE(m->FindName("netmail", 1));
  EXPECT_FALSE(m->FindName("", 1));
  // Index 2 is item 3, the first match from item 1; once it is cleared, the search goes on to item
  // 5.
  std::next(m.list.begin(), 2)->Cleared = true;  // shows no name, so is not found
  EXPECT_EQ(m->FindName("chat", 1), 5);
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

// Case folds across the letters of code page 437, in either direction; accents still
// count, as DOS upper-cases them (an accented letter without a capital of its own folds
// to the plain one).
TEST(EditorModel, FindFoldsTheCaseOfCodePage437Letters) {
  // A hex escape takes in all hex digits that follow it, so these strings work only because the
  // next character is not one. A letter from a to f there would need the literal split.
  Fixture m(std::vector<std::string>{"Caf\x82 Society", "Espa\xA4ol", "M\x81nchen", "Cafe Noir", "Ch\x83teau"});
  struct Case {
    const char* text;
    std::optional<int> found;
  } const cases[] = {
      {"CAF\x90", 1},      // É finds é
      {"caf\x82", 1},
      {"ESPA\xA5OL", 2},   // Ñ finds ñ
      {"m\x9Anchen", 3},   // Ü finds ü
      {"M\x81NCHEN", 3},
      {"cafe", 4},         // the plain e is another letter
      {"CHATEAU", 5},      // â has no capital of its own: it folds to A
      {"m\x94nchen", std::nullopt},
  };
  // Starting from item 5, the last, the search tries items 1 to 4 and then 5, so each case sees
  // the whole list.
  for (const Case& c : cases) EXPECT_EQ(m->FindName(c.text, 5), c.found) << c.text;
}

}  // namespace
}  // namespace talvorn
