/*
 * Plays scripted keys and mouse events into the conference list editor and checks the result in
 * two places: the screen as it stood when a given key was read, and the list, tags and flags left
 * behind. A Script collects the input and hands out marks, which are key indexes; Editor owns the
 * run state, feeds the script to the console and starts the editor through Edit and EditWith. A
 * mark has to be taken while the script is being built, before the key whose screen is wanted, and
 * is turned into a screen by Seen once the run is over. Screen positions count from 1, and so do
 * items, while conference numbers count from 0, so item 3 of a fresh list is conference 2.
 */
#include "app/list/editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "app/list/editor_keys.h"
#include "app/list/main_screen.h"
#include "screen/key_decoder.h"
#include "screen/scripted_console.h"
#include "support/conference_lists.h"
#include "support/test_support.h"

namespace talvorn::testing {
namespace {

// These have a zero low byte, so they can't be equal to a character key, which scripts pass as the
// character itself ('Y', '/', '7').
constexpr KeyWord kAltI = 0x1700;
constexpr KeyWord kAltD = 0x2000;
constexpr KeyWord kAltC = 0x2E00;
// Items on a page: 21 rows, 3 to 23, with two items in each. Page arithmetic in the tests rests on
// this, for example 130 - 42 + 1 = 89 as the first item when item 130 is in the last cell.
constexpr int kPage = 42;

// A key script; Mark() gives the index of the next key, whose screen the console keeps
// (the screen as the user saw it when that key was read).
struct Script {
  // The vector constructor below suppresses the implicit default constructor, so it is asked for
  // here; `Script script;` would not compile without it.
  Script() = default;
  Script(std::vector<KeyWord> start) : keys(std::move(start)) {}

  std::vector<KeyWord> keys;
  Script& Keys(std::initializer_list<KeyWord> more) {
    keys.insert(keys.end(), more);
    return *this;
  }
  Script& Repeat(KeyWord key, int times) {
    keys.insert(keys.end(), static_cast<size_t>(times), key);
    return *this;
  }
  // The highlight to item `item` (counted from 1).
  Script& Goto(int item) {
    // Home makes the walk independent of where the highlight stands. Item 1 then needs no further
    // key, since Repeat with 0 inserts nothing; an item below 1 would turn into a huge count in
    // Repeat's cast to size_t. An item past the end of the list would wrap round to the front
    // instead of failing.
    Keys({kKeyHome});
    return Repeat(kKeyRight, item - 1);
  }
  // The clock moves on by `ms` before the next key.
  Script& Pause(int64_t ms) {
    // The pause is filed under the index of the key that is added next. Feed looks pauses up key
    // by key, so one with no key after it is dropped.
    pauses.emplace_back(keys.size(), ms);
    return *this;
  }
  // A mouse key word on a screen cell.
  Script& Mouse(KeyWord key, int column, int row) {
    // The index is taken before the push, so it is the mouse key's own place. The key goes into
    // `keys` as well, which keeps Mark counting mouse events like any other key.
    mouse.emplace_back(keys.size(), MouseAt{column, row});
    keys.push_back(key);
    return *this;
  }
  // Valid for Seen only if another key is added afterwards, because the console stores a screen
  // when a key is read. A mark taken after the final key has no screen.
  int Mark() const { return static_cast<int>(keys.size()); }

  // Hands the script to the console, pauses and mouse cells where they belong.
  void Feed(ScriptedConsole& console) const {
    // For each key the pauses come first, as they are time passing before it is read. Then the key
    // goes in once, either with its cell through AddMouse or plainly through AddKeys; adding it
    // both ways would shift the later marks by one.
    for (size_t i = 0; i < keys.size(); ++i) {
      for (const auto& [index, ms] : pauses) {
        if (index == i) console.AddPause(ms);
      }
      bool is_mouse = false;
      for (const auto& [index, at] : mouse) {
        if (index == i) {
          console.AddMouse(keys[i], at);
          is_mouse = true;
        }
      }
      if (!is_mouse) console.AddKeys({keys[i]});
    }
  }

  std::vector<std::pair<size_t, int64_t>> pauses;
  std::vector<std::pair<size_t, MouseAt>> mouse;
};

// The editor on a run's state, as the run sequence calls it, with `preview` for F2.
EditorResult EditWith(ListState& state, bool mouse, std::function<std::vector<std::string>()> preview) {
  // The arguments are matched by position. The memory callback holds `state` by reference, which
  // is fine because the state outlives this call.
  return EditConferences({state.screen, state.run.conferences, state.run.tag_list, state.run.NewConferenceCount,
                          state.run.DeletionsAllowed, state.program_keys, [&state] { WriteMemoryFigure(state); },
                          mouse, std::move(preview)});
}

// The change flag comes back in the result rather than being written to the run state, so it is
// copied there for the tests to read. The return value is the other half: true to process the
// list, false when it was abandoned.
bool Edit(ListState& state, bool mouse = false) {
  const EditorResult result = EditWith(state, mouse, {});
  state.run.ChangesMade = result.changes_made;
  return result.process;
}

// One run state with its console, meant for a single script: marks count from the first key the
// console reads, so a second script on the same object would need its marks shifted.
struct Editor {
  // `count` entries; the pick list is told `item_count` items (default: all of them).
  explicit Editor(int count, int item_count = -1) : run(temp.path()) {
    run.state.run.conferences = MakeList(count);
    // The list length and the announced count are set apart on purpose, so that a test can make
    // them disagree: Editor(4, 10) has too few entries for the count, Editor(6, 3) too many. A
    // negative item_count means that they agree.
    run.state.run.NewConferenceCount = static_cast<uint16_t>(item_count < 0 ? count : item_count);
    run.state.program_keys = MakeProgramKeyTable();
  }
  bool Run(const Script& script, bool end_input = false, bool mouse = false) {
    script.Feed(run.console);
    if (end_input) run.console.EndInputAfterKeys();
    return Edit(run.state, mouse);
  }
  // at() throws for a mark whose key was never read, so an editor that left too early shows up as
  // a failed test rather than a read past the end.
  const VideoBuffer& Seen(int mark) const {
    return run.console.screens_at_keys().at(static_cast<size_t>(mark));
  }
  // Looks an entry up by the number it started with, because moves change its place in the list
  // but not its OldNumber.
  ConferenceEntry& Entry(int old_number) {
    for (ConferenceEntry& entry : run.state.run.conferences) {
      if (entry.OldNumber == old_number) return entry;
    }
    // There is no entry to refer to here, and throwing fails the test at the wrong number instead
    // of handing back a dangling reference.
    throw std::out_of_range("no such entry");
  }
  // Gives the old numbers in tagging order, which is the order an insert puts the conferences in,
  // not their order in the list.
  std::vector<int> TagOrder() const {
    std::vector<int> order;
    for (const ConferenceRef& ref : run.state.run.tag_list.tags) order.push_back(ref->OldNumber);
    return order;
  }

  // Has to stay above `run`: members are built in the order of declaration, and the constructor
  // passes temp.path() to `run`. Destruction goes the other way, so the directory also outlasts
  // the run.
  TempDir temp;
  TestRun run;
};

// The 39 cells of item `item` on a page whose top-left item is `first`.
int CellRow(int first, int item) { return 3 + (item - first) / 2; }
// Items run left to right, then down. On a page starting at item 1, item 10 is 9 places on: row 3
// + 9 / 2 = 7, and the remainder 1 puts it in the right column at 2 + 39 = 41.
int CellColumn(int first, int item) { return 2 + ((item - first) % 2) * 39; }
// `first` must be the item really at the top left of that screen. With a wrong one the text of
// some other item is returned, without any error. The column is lowered by one because substr
// counts from 0.
std::string Cell(const VideoBuffer& screen, int first, int item) {
  return screen.RowText(CellRow(first, item))
      .substr(static_cast<size_t>(CellColumn(first, item) - 1), 39);
}
uint8_t CellAttr(const VideoBuffer& screen, int first, int item) {
  // The first cell stands for the whole item, as the highlight bar covers its full width.
  return screen.At(CellColumn(first, item), CellRow(first, item)).attr;
}
// The item under the highlight bar on the page starting at `first`; 0 when none is.
int Highlighted(const VideoBuffer& screen, int first) {
  // The item number is worked out from `first`, not read from the screen, so it is right only when
  // `first` matches the page shown. Where the page start is not known, HighlightedText compares
  // the text instead.
  for (int item = first; item < first + kPage; ++item) {
    if (CellAttr(screen, first, item) == 0x70) return item;
  }
  return 0;
}
// Fills the expected text up to the cell width, so a comparison also proves that nothing is left
// over behind a short name. Longer text would be cut at 39.
std::string Padded(std::string text) {
  text.resize(39, ' ');
  return text;
}
// `length` characters from a screen position.
std::string TextAt(const VideoBuffer& screen, int column, int row, size_t length) {
  return screen.RowText(row).substr(static_cast<size_t>(column - 1), length);
}
bool Shows(const VideoBuffer& screen, int row, const std::string& text) {
  return screen.RowText(row).find(text) != std::string::npos;
}

// Covers how an item is drawn: a mark or tag number in brackets, the number right-aligned in three
// places, then the name, which a cleared item does not show. Entries 1 and 2 are items 2 and 3 on
// the screen.
TEST(Editor, ListWindowAndItemTexts) {
  Editor editor(130);
  editor.Entry(1).Deleted = true;
  editor.Entry(2).Cleared = true;
  Script script;
  script.Goto(4).Keys({kKeySpace, kKeySpace, kKeySpace});  // tags 1, 2, 3 on items 4 to 6
  const int page_one = script.Mark();
  script.Keys({kKeyEnd});
  const int last_page = script.Mark();
  // Esc asks before it throws changes away, and the Y answers that question.
  script.Keys({kKeyEsc, 'Y'});
  EXPECT_FALSE(editor.Run(script));

  const VideoBuffer& screen = editor.Seen(page_one);
  EXPECT_EQ(Cell(screen, 1, 1), Padded("(  )  0. Conf 0"));
  EXPECT_EQ(Cell(screen, 1, 2), Padded("(*D)  1. Conf 1"));
  EXPECT_EQ(Cell(screen, 1, 3), Padded("(*C)  2. "));
  EXPECT_EQ(Cell(screen, 1, 4), Padded("( 1)  3. Conf 3"));
  EXPECT_EQ(Cell(screen, 1, 6), Padded("( 3)  5. Conf 5"));
  EXPECT_EQ(Cell(screen, 1, 12), Padded("(  ) 11. Conf 11"));
  EXPECT_EQ(Cell(screen, 1, 42), Padded("(  ) 41. Conf 41"));
  EXPECT_EQ(Highlighted(screen, 1), 7);
  EXPECT_EQ(CellAttr(screen, 1, 1), 0x1F);
  // Framed list window over rows 2 to 24, no title.
  EXPECT_EQ(screen.At(1, 2).ch, 0xD5);
  EXPECT_EQ(screen.At(80, 24).ch, 0xBE);
  EXPECT_EQ(screen.At(40, 2).ch, 0xCD);
  EXPECT_EQ(screen.At(1, 2).attr, 0x1F);

  // The last page: 130 items end on the right of row 65, which is the page's last row.
  const VideoBuffer& end = editor.Seen(last_page);
  // 130 - 42 + 1 = 89. Item 124 is then 35 places on, which is the right column of row 3 + 17 =
  // 20, and item 130 is 41 places on, the last cell of row 23.
  const int first = 130 - kPage + 1;
  EXPECT_EQ(Cell(end, first, 124), Padded("(  )123. Conf 123"));
  EXPECT_EQ(Highlighted(end, first), 130);

  // The list window is gone and the memory figure below it is back.
  EXPECT_EQ(editor.run.screen.window_depth(), 0);
  EXPECT_NE(editor.run.screen.buffer().RowText(24).find(" Memory: 512k "), std::string::npos);
}

// A tag's number is its position in the tag list. Items 1 to 5 get the tags 1 to 5; taking item 2
// out moves the others up, so item 3 goes from 2 after it had 3, and item 5 shows 4.
TEST(Editor, UntaggingRenumbersTheLaterTags) {
  Editor editor(10);
  Script script;
  script.Repeat(kKeySpace, 5).Goto(2).Keys({kKeySpace});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  const VideoBuffer& screen = editor.Seen(after);
  EXPECT_EQ(Cell(screen, 1, 1), Padded("( 1)  0. Conf 0"));
  EXPECT_EQ(Cell(screen, 1, 2), Padded("(  )  1. Conf 1"));
  EXPECT_EQ(Cell(screen, 1, 3), Padded("( 2)  2. Conf 2"));
  EXPECT_EQ(Cell(screen, 1, 5), Padded("( 4)  4. Conf 4"));
  EXPECT_EQ(Highlighted(screen, 1), 2);  // untagging leaves the highlight
  EXPECT_EQ(editor.TagOrder(), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_FALSE(editor.Entry(1).Tagged);
  EXPECT_TRUE(editor.Entry(2).Tagged);
}

TEST(Editor, TheHundredthTagIsRefused) {
  // One entry more than the keys need, so that the highlight staying on item 100 can't be mistaken
  // for the end of the list.
  Editor editor(101);
  Script script;
  // The first 99 presses tag items 1 to 99, each moving the highlight on. The hundredth, on item
  // 100, opens the message, and the next key, 'x', does no more than close it.
  script.Repeat(kKeySpace, 100);
  const int message = script.Mark();
  script.Keys({'x'});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  const VideoBuffer& window = editor.Seen(message);
  EXPECT_TRUE(Shows(window, 8, " Tagging Error! "));
  EXPECT_EQ(window.At(3, 8).ch, 0xD5);
  EXPECT_EQ(window.At(77, 17).ch, 0xBE);
  EXPECT_EQ(window.At(40, 8).attr, 0x4F);  // the title
  // Lines from the top of the window, the first one empty.
  const std::vector<std::string> lines = {
      "", " Sorry, you will have to untag a previous selection.  Our tag limit is",
      " set at 99 areas.", "                            Press any key....."};
  // The interior is columns 4 to 76, which is 73 cells, starting one row below the title.
  // Comparing the full width catches remains of the list behind the message.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string row = lines[i];
    row.resize(73, ' ');  // the rest of the interior stays blank
    EXPECT_EQ(TextAt(window, 4, 9 + static_cast<int>(i), 73), row);
  }
  EXPECT_EQ(window.At(10, 10).attr, 0x4E);

  EXPECT_EQ(editor.run.state.run.tag_list.tags.size(), 99u);
  EXPECT_FALSE(editor.Entry(99).Tagged);
  const int first = 100 - kPage + 1;  // items 99 and 100 on the page's last row
  EXPECT_EQ(Highlighted(editor.Seen(after), first), 100);
  EXPECT_EQ(Cell(editor.Seen(after), first, 100), Padded("(  ) 99. Conf 99"));
}

struct MoveCase {
  const char* name;
  std::vector<int> tagged_items;  // in tagging order
  int insert_item;
  std::vector<int> order;  // old numbers afterwards
};

// The tagged conferences leave their places and come back together, in tagging order, in front of
// the conference under the highlight. In the first case conferences 1, 8 and 4 are tagged and the
// highlight is on conference 6: the others stay as 0 2 3 5 | 6 7 9, and 1 8 4 goes into the gap.
TEST(Editor, MovesTheTaggedConferencesInFrontOfTheHighlight) {
  // The cases aim at the places where moving list nodes can go wrong: the first entry leaving, an
  // insert in front of it, and tags from both sides of the target. Putting the head before its own
  // successor gives the same order again, yet still empties the tag list and counts as a change.
  const std::vector<MoveCase> cases = {
      {"from before and after", {2, 9, 5}, 7, {0, 2, 3, 5, 1, 8, 4, 6, 7, 9}},
      {"in front of the head", {4, 6}, 1, {3, 5, 0, 1, 2, 4, 6, 7, 8, 9}},
      {"the head away", {1}, 5, {1, 2, 3, 0, 4, 5, 6, 7, 8, 9}},
      {"the head before its successor", {1}, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"to the end", {10, 1}, 9, {1, 2, 3, 4, 5, 6, 7, 9, 0, 8}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(10);
    Script script;
    // Each item needs its own Goto because tagging moves the highlight on.
    for (int item : c.tagged_items) script.Goto(item).Keys({kKeySpace});
    script.Goto(c.insert_item).Keys({kAltI});
    const int after = script.Mark();
    script.Keys({kKeyF10});
    EXPECT_TRUE(editor.Run(script));

    EXPECT_EQ(ListOrder(editor.run.state.run.conferences), c.order);
    EXPECT_TRUE(editor.run.state.run.tag_list.tags.empty());
    EXPECT_TRUE(editor.run.state.run.ChangesMade);
    const VideoBuffer& screen = editor.Seen(after);
    for (int item = 1; item <= 10; ++item) {
      EXPECT_EQ(Cell(screen, 1, item).substr(0, 4), "(  )") << item;
      EXPECT_FALSE(editor.Entry(item - 1).Tagged);
    }
    // The number is the new position while the name still carries the old number, so "0. Conf 3"
    // means that conference 3 now stands first.
    EXPECT_EQ(Cell(screen, 1, 1), Padded("(  )  0. Conf " + std::to_string(c.order[0])));
    // In the first case the highlight stays on item 7, which now holds conference 4; conference 6,
    // which was there, has moved down to item 8.
    EXPECT_EQ(Highlighted(screen, 1), c.insert_item);  // the item number stays
  }
}

TEST(Editor, InsertErrors) {
  // On a tagged conference: refused, nothing changes, but ChangesMade is set.
  Editor refused(10);
  Script script;
  // The second Goto goes back to the item just tagged. Without it the highlight would be on item
  // 4, a valid target, and the insert would be carried out.
  script.Goto(3).Keys({kKeySpace}).Goto(3).Keys({kAltI});
  const int message = script.Mark();
  script.Keys({kKeyEnter, kKeyF10});
  EXPECT_TRUE(refused.Run(script));
  EXPECT_TRUE(Shows(refused.Seen(message), 8, " Insert Error! "));
  const std::string bad_position =
      " Uh, I don't think I'll do that!   Please select another insert position.";
  EXPECT_EQ(TextAt(refused.Seen(message), 4, 10, bad_position.size()), bad_position);
  EXPECT_EQ(TextAt(refused.Seen(message), 4, 11, 10), std::string(10, ' '));
  EXPECT_EQ(TextAt(refused.Seen(message), 4, 12, 46),
            "                            Press any key.....");
  EXPECT_EQ(ListOrder(refused.run.state.run.conferences), ListOrder(MakeList(10)));
  EXPECT_EQ(refused.TagOrder(), (std::vector<int>{2}));

  // Without tags: its own message, and nothing counts as a change.
  Editor untagged(10);
  Script none;
  none.Keys({kAltI});
  const int no_tags = none.Mark();
  // The Space is used up closing the message. Had it reached the list it would have tagged item 1,
  // and the next Esc would have had a change to ask about.
  none.Keys({kKeySpace, kKeyEsc});
  EXPECT_FALSE(untagged.Run(none));
  EXPECT_TRUE(Shows(untagged.Seen(no_tags), 8, " Insert Error! "));
  const std::string no_tags_line = " You will have to tag something in order to do an insert!";
  EXPECT_EQ(TextAt(untagged.Seen(no_tags), 4, 10, no_tags_line.size()), no_tags_line);
  EXPECT_FALSE(untagged.run.state.run.ChangesMade);
  EXPECT_EQ(untagged.run.console.keys_left(), 0u);  // Esc left at once
}

// Deleted and Cleared exclude each other: the key of the other mark switches over, and the key of
// the same mark takes it off. On an untagged item either key also moves the highlight to the next
// item, which is why the script returns with Goto before each further step.
TEST(Editor, DeleteAndClearToggles) {
  Editor editor(10);
  Script script;
  script.Keys({kAltD, kAltD});  // marks items 1 and 2, the highlight moving on
  const int two_deleted = script.Mark();
  script.Goto(1).Keys({kAltC});  // deleted -> cleared
  script.Goto(2).Keys({kAltD});  // deleted -> unmarked
  const int unmarked = script.Mark();
  script.Goto(1).Keys({kAltD});                            // cleared -> deleted
  // Tagging moved the highlight to item 6, so it is brought back first. Clearing then removes the
  // tag and leaves the highlight on item 5, unlike the same key on an untagged item.
  script.Goto(5).Keys({kKeySpace}).Goto(5).Keys({kAltC});  // a tagged one loses its tag
  const int tagged_cleared = script.Mark();
  // The step to the next item wraps, so after item 10 the highlight is on item 1.
  script.Keys({kKeyEnd, kAltC});  // a toggle on the last item
  const int wrapped = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  EXPECT_EQ(Cell(editor.Seen(two_deleted), 1, 2), Padded("(*D)  1. Conf 1"));
  EXPECT_EQ(Highlighted(editor.Seen(two_deleted), 1), 3);
  EXPECT_EQ(Cell(editor.Seen(unmarked), 1, 1), Padded("(*C)  0. "));
  EXPECT_EQ(Cell(editor.Seen(unmarked), 1, 2), Padded("(  )  1. Conf 1"));
  EXPECT_EQ(Highlighted(editor.Seen(unmarked), 1), 3);
  EXPECT_EQ(Cell(editor.Seen(tagged_cleared), 1, 5), Padded("(*C)  4. "));
  EXPECT_EQ(Highlighted(editor.Seen(tagged_cleared), 1), 5);
  EXPECT_EQ(Highlighted(editor.Seen(wrapped), 1), 1);

  const ConferenceEntry& first = editor.Entry(0);
  EXPECT_TRUE(first.Deleted && !first.Cleared);
  EXPECT_FALSE(editor.Entry(1).Deleted || editor.Entry(1).Cleared);
  EXPECT_TRUE(editor.Entry(4).Cleared && !editor.Entry(4).Tagged);
  EXPECT_TRUE(editor.Entry(9).Cleared);
  EXPECT_TRUE(editor.run.state.run.tag_list.tags.empty());
}

TEST(Editor, DeletingATaggedConferenceKeepsTheHighlight) {
  Editor editor(10);
  Script script;
  // Back to item 3 after the tagging. The delete drops the tag and marks the conference in one key
  // press, and the highlight doesn't go on to item 4.
  script.Goto(3).Keys({kKeySpace}).Goto(3).Keys({kAltD});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));
  EXPECT_EQ(Highlighted(editor.Seen(after), 1), 3);
  EXPECT_EQ(Cell(editor.Seen(after), 1, 3), Padded("(*D)  2. Conf 2"));
  EXPECT_TRUE(editor.run.state.run.tag_list.tags.empty());
  EXPECT_FALSE(editor.Entry(2).Tagged);
}

// The screens before and after Alt-D are compared in full, text and attributes, because a message,
// a mark or a moved bar would each be wrong. Alt-C goes on working with deletions off.
TEST(Editor, DeletionsOffIgnoresAltDOnly) {
  Editor editor(10);
  editor.run.state.run.DeletionsAllowed = false;
  Script script;
  const int before = script.Mark();
  script.Keys({kAltD});
  const int after_d = script.Mark();
  script.Keys({kAltC});
  const int after_c = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));
  for (int row = 1; row <= 25; ++row) {  // nothing shown, nothing marked, no move
    EXPECT_EQ(editor.Seen(before).RowText(row), editor.Seen(after_d).RowText(row));
    EXPECT_EQ(editor.Seen(before).RowAttrs(row), editor.Seen(after_d).RowAttrs(row));
  }
  EXPECT_EQ(Cell(editor.Seen(after_c), 1, 1), Padded("(*C)  0. "));
  EXPECT_FALSE(editor.Entry(0).Deleted);
}

// Starting marks for item 1, the keys pressed there, and the flag expected afterwards.
struct ChangesCase {
  const char* name;
  bool deleted_first;  // item 1 starts marked Deleted
  bool cleared_first;
  bool deletions_allowed;
  bool tagged_first;          // item 1 starts in the tag list
  std::vector<KeyWord> keys;  // then F10
  bool changes;
};

// The flag records which commands were used, not whether the list differs from its start. Taking a
// mark off leaves it alone, while Space on a marked item and an insert refused because of its
// position both set it.
TEST(Editor, WhatSetsChangesMade) {
  const std::vector<ChangesCase> cases = {
      {"space on a deleted item", true, false, true, false, {kKeySpace}, true},
      {"space on a cleared item", false, true, true, false, {kKeySpace}, true},
      {"alt-i with a tag, refused", false, false, true, true, {kAltI, 'x'}, true},
      {"alt-i with a tag, moved", false, false, true, true, {kKeyRight, kAltI}, true},
      {"alt-i without tags", false, false, true, false, {kAltI, 'x'}, false},
      {"alt-d marking", false, false, true, false, {kAltD}, true},
      {"alt-c marking", false, false, true, false, {kAltC}, true},
      {"alt-d unmarking", true, false, true, false, {kAltD}, false},
      {"alt-c unmarking", false, true, true, false, {kAltC}, false},
      {"alt-d with deletions off", false, false, false, false, {kAltD}, false},
      {"moving around and enter",
       false,
       false,
       true,
       false,
       {kKeyDown, kKeyEnter, kKeyPgDn, kKeyLeft},
       false},
  };
  for (const ChangesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(10);
    editor.Entry(0).Deleted = c.deleted_first;
    editor.Entry(0).Cleared = c.cleared_first;
    editor.run.state.run.DeletionsAllowed = c.deletions_allowed;
    if (c.tagged_first) {
      // A tag lives in two places, the reference in the tag list and the Tagged flag of the entry,
      // so a test that skips the Space key has to set both.
      editor.run.state.run.tag_list.tags.push_back(editor.run.state.run.conferences.begin());
      editor.Entry(0).Tagged = true;
    }
    editor.run.state.run.ChangesMade = true;  // the editor starts from a clear flag
    Script script;
    script.keys = c.keys;
    script.Keys({kKeyF10});
    EXPECT_TRUE(editor.Run(script));
    EXPECT_EQ(editor.run.state.run.ChangesMade, c.changes);
    // Shows that F10 was what ended the run. If an earlier key had left the list, some of the
    // script would still be waiting.
    EXPECT_EQ(editor.run.console.keys_left(), 0u);
  }
}

// A marked item can't be tagged. The full comparison also shows that the highlight stays put,
// where on an unmarked item Space would have moved it on.
TEST(Editor, SpaceOnAMarkedItemChangesNothingOnScreen) {
  Editor editor(10);
  editor.Entry(0).Deleted = true;
  Script script;
  const int before = script.Mark();
  script.Keys({kKeySpace});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(editor.Seen(before).RowText(row), editor.Seen(after).RowText(row));
    EXPECT_EQ(editor.Seen(before).RowAttrs(row), editor.Seen(after).RowAttrs(row));
  }
  EXPECT_TRUE(editor.run.state.run.tag_list.tags.empty());
}

// `result` is what the run returns, true for processing; `still_deleted` is the mark on item 1
// afterwards.
struct QuitCase {
  const char* name;
  std::vector<KeyWord> keys;
  bool result;
  bool still_deleted;  // item 1 was marked before the quit
};

TEST(Editor, LeavingTheList) {
  // In the case with 'q', that key is no answer and the question stays open; Enter then takes the
  // default, No, and F10 gets back to the list to process it.
  const std::vector<QuitCase> cases = {
      {"esc, then yes", {kAltD, kKeyEsc, 'Y'}, false, true},
      {"esc, then y", {kAltD, kKeyEsc, 'y'}, false, true},
      {"esc, then no, then process", {kAltD, kKeyEsc, 'N', kKeyF10}, true, true},
      {"esc, then enter keeps the list", {kAltD, kKeyEsc, 'q', kKeyEnter, kKeyF10}, true, true},
      {"f10 after a change", {kAltD, kKeyF10}, true, true},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(10);
    Script script;
    script.keys = c.keys;
    EXPECT_EQ(editor.Run(script), c.result);
    // Abandoning the list doesn't roll it back: the mark and ChangesMade survive a Yes as well.
    // The caller has to go by the returned value to tell that nothing is to be written.
    EXPECT_EQ(editor.Entry(0).Deleted, c.still_deleted);
    EXPECT_TRUE(editor.run.state.run.ChangesMade);
    EXPECT_EQ(editor.run.screen.window_depth(), 0);
    // The question opens with the exploding effect, which must be switched off again on each way
    // out, or later windows would open with it too.
    EXPECT_FALSE(editor.run.screen.exploding());
    EXPECT_EQ(editor.run.console.keys_left(), 0u);
  }
}

TEST(Editor, QuitConfirmationWindow) {
  Editor editor(10);
  Script script;
  script.Keys({kAltD, kKeyDown, kKeyEsc});
  const int asked = script.Mark();
  script.Keys({'N'});
  const int back = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  const VideoBuffer& window = editor.Seen(asked);
  EXPECT_TRUE(Shows(window, 9, " Exit Request "));
  EXPECT_EQ(window.At(22, 9).ch, 0xD5);
  EXPECT_EQ(window.At(58, 15).ch, 0xBE);
  EXPECT_EQ(window.At(30, 9).attr, 0x4F);
  EXPECT_EQ(TextAt(window, 28, 11, 25), "All changes will be lost!");
  EXPECT_EQ(window.At(28, 11).attr, 0x4E);
  EXPECT_EQ(TextAt(window, 24, 13, 28), "    Abort program (Y/N) [N] ");
  EXPECT_EQ(window.At(28, 13).attr, 0x4F);
  EXPECT_GT(editor.run.console.pauses(), 0);  // it opened exploding

  // No: the list is back as it was, the highlight where it stood.
  EXPECT_EQ(Highlighted(editor.Seen(back), 1), 4);
  EXPECT_EQ(Cell(editor.Seen(back), 1, 1), Padded("(*D)  0. Conf 0"));
}

// With nothing changed neither key asks anything. The two results stay separate: F10 returns true
// with ChangesMade false, so "process" alone doesn't mean that there is something to write.
TEST(Editor, EscOrF10WithoutChangesLeaveAtOnce) {
  Editor quit(10);
  EXPECT_FALSE(quit.Run(Script{{kKeyDown, kKeyEsc}}));
  EXPECT_FALSE(quit.run.state.run.ChangesMade);
  EXPECT_EQ(quit.run.screen.window_depth(), 0);

  Editor process(10);
  EXPECT_TRUE(process.Run(Script{{kKeyEnter, kKeyF10}}));
  EXPECT_FALSE(process.run.state.run.ChangesMade);
}

TEST(Editor, WrapsAroundAndPages) {
  Editor editor(100);  // pages start at items 1, 43 and 85 (the last one short)
  Script script;
  script.Keys({kKeyLeft});
  const int wrapped_back = script.Mark();
  script.Keys({kKeyRight});
  const int wrapped_on = script.Mark();
  script.Keys({kKeyPgDn});
  const int second_page = script.Mark();
  // Paging goes by whole pages, 1 to 43 to 85, so the last one holds just items 85 to 100. Down
  // then moves to item 87 without shifting the page.
  script.Keys({kKeyPgDn, kKeyDown});
  const int third_page = script.Mark();
  // From 87 the first Up reaches 85 in the top row. The second has to scroll by one row, so the
  // page then starts at item 83.
  script.Keys({kKeyUp, kKeyUp});
  const int up_again = script.Mark();
  script.Keys({kKeyEsc});
  EXPECT_FALSE(editor.Run(script));

  // Wrapping back to item 100 fills the page, starting at 100 - 42 + 1 = 59, whereas paging down
  // starts it at 85. The first item depends on how the end was reached, so each check names its
  // own.
  const int last_first = 100 - kPage + 1;
  EXPECT_EQ(Highlighted(editor.Seen(wrapped_back), last_first), 100);
  EXPECT_EQ(Highlighted(editor.Seen(wrapped_on), 1), 1);
  EXPECT_EQ(Cell(editor.Seen(second_page), 43, 43), Padded("(  ) 42. Conf 42"));
  EXPECT_EQ(Highlighted(editor.Seen(second_page), 43), 43);
  EXPECT_EQ(Cell(editor.Seen(third_page), 85, 85), Padded("(  ) 84. Conf 84"));
  EXPECT_EQ(Highlighted(editor.Seen(third_page), 85), 87);
  // Past the short last page nothing but blanks.
  EXPECT_EQ(Cell(editor.Seen(third_page), 85, 101), Padded(""));
  EXPECT_EQ(Highlighted(editor.Seen(up_again), 83), 83);
}

// The count says 10 but four entries exist. Movement has to follow the entries: End stops at item
// 4 and Right wraps from there, rather than stepping onto items 5 to 10, which have nothing behind
// them.
TEST(Editor, FewerEntriesThanTheCountShowsOnlyTheEntries) {
  Editor editor(4, 10);
  Script script;
  script.Keys({kKeyEnd});
  const int at_end = script.Mark();
  script.Keys({kKeyRight});
  const int wrapped = script.Mark();
  // Each mark on item 4 wraps the highlight to item 1, so End is needed again before Alt-C. The
  // last item goes from deleted to cleared and stays in the list, since marks remove nothing here.
  script.Keys({kKeyEnd, kAltD, kKeyEnd, kAltC});  // marks on the last item, then back to 1
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  EXPECT_EQ(Highlighted(editor.Seen(at_end), 1), 4);
  EXPECT_EQ(Cell(editor.Seen(at_end), 1, 5), Padded(""));
  EXPECT_EQ(Highlighted(editor.Seen(wrapped), 1), 1);
  EXPECT_EQ(Highlighted(editor.Seen(after), 1), 1);
  EXPECT_EQ(Cell(editor.Seen(after), 1, 4), Padded("(*C)  3. "));
  EXPECT_EQ(editor.run.state.run.conferences.size(), 4u);
}

TEST(Editor, EntriesBeyondTheCountStayHiddenAndInPlace) {
  Editor editor(6, 3);
  Script script;
  // End goes to item 3, the last one the count allows, not to the sixth entry. Conference 0 is
  // therefore put in front of conference 2, and conferences 3 to 5 keep their places behind it.
  script.Keys({kKeySpace, kKeyEnd, kAltI});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));
  EXPECT_EQ(Cell(editor.Seen(after), 1, 4), Padded(""));
  EXPECT_EQ(ListOrder(editor.run.state.run.conferences), (std::vector<int>{1, 0, 2, 3, 4, 5}));
}

TEST(Editor, AnEmptyListOpensAndLeavesCleanly) {
  Editor editor(0, 10);
  Script script;
  // Marking, tagging and moving have no entry to act on and must do nothing. Alt-I is the one that
  // answers, with the message for an insert without tags, and the 'x' later closes it.
  script.Keys({kKeySpace, kAltD, kAltC, kKeyDown, kKeyEnd, kAltI});
  const int message = script.Mark();
  script.Keys({'x', kKeyF10});
  EXPECT_TRUE(editor.Run(script));
  EXPECT_TRUE(Shows(editor.Seen(message), 8, " Insert Error! "));
  EXPECT_FALSE(editor.run.state.run.ChangesMade);
  EXPECT_EQ(editor.run.screen.window_depth(), 0);

  Editor quit(0, 10);
  EXPECT_FALSE(quit.Run(Script{{kKeyEsc}}));
}

// When input runs out the editor has to return rather than wait, and it returns false, so marks
// made so far are not processed without the user asking for it.
TEST(Editor, EndedInputLeavesWithoutProcessing) {
  Editor editor(10);
  EXPECT_FALSE(editor.Run(Script{{kAltD, kKeySpace}}, /*end_input=*/true));
  EXPECT_EQ(editor.run.screen.window_depth(), 0);

  // Input ending at the confirmation takes its default (no), then leaves the list.
  Editor asking(10);
  EXPECT_FALSE(asking.Run(Script{{kAltD, kKeyEsc}}, /*end_input=*/true));
  EXPECT_EQ(asking.run.screen.window_depth(), 0);
}

// The highlighted item's 39 cells, wherever it is on the page; empty when none is.
std::string HighlightedText(const VideoBuffer& screen) {
  for (int row = 3; row <= 23; ++row) {
    for (const int column : {2, 41}) {
      if (screen.At(column, row).attr == 0x70) {
        return screen.RowText(row).substr(static_cast<size_t>(column - 1), 39);
      }
    }
  }
  return {};
}
std::string BottomFrame(const VideoBuffer& screen) { return screen.RowText(24); }

TEST(Editor, InsDelAndCtrlLActAsTheAltKeys) {
  // One script, typed once with the Alt keys and once with the others.
  const auto script_with = [](KeyWord insert, KeyWord del, KeyWord clear) {
    Script script;
    // Conferences 2 and 5 go in front of conference 8, which empties the tag list; the steps below
    // therefore work on untagged items.
    script.Goto(3).Keys({kKeySpace}).Goto(6).Keys({kKeySpace}).Goto(9).Keys({insert});
    // Deletes items 1 and 2 and clears item 3, then from item 1 on turns deleted into cleared and
    // takes the mark off item 2. That covers marking, switching and unmarking.
    script.Goto(1).Keys({del, del, clear}).Goto(1).Keys({clear, del});
    // Item 2 is deleted again and the Space falls on item 3, which is cleared, so nothing gets
    // tagged. The insert then has no tags and opens its message, which 'x' closes.
    script.Goto(2).Keys({del, kKeySpace, insert, 'x'});
    script.Keys({kKeyF10});
    return script;
  };
  Editor alt(12);
  EXPECT_TRUE(alt.Run(script_with(kAltI, kAltD, kAltC)));
  Editor plain(12);
  EXPECT_TRUE(plain.Run(script_with(kKeyInsert, kKeyDelete, kKeyCtrlL)));

  EXPECT_EQ(ListOrder(plain.run.state.run.conferences), ListOrder(alt.run.state.run.conferences));
  // Guards the comparison above: if the insert did nothing under either key, the two lists would
  // still be equal to each other.
  EXPECT_NE(ListOrder(plain.run.state.run.conferences), ListOrder(MakeList(12)));
  const auto& seen_alt = alt.run.console.screens_at_keys();
  const auto& seen_plain = plain.run.console.screens_at_keys();
  // Stops the test on a difference, since the loop uses one index for both sets of screens.
  ASSERT_EQ(seen_plain.size(), seen_alt.size());
  for (size_t i = 0; i < seen_alt.size(); ++i) {
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(seen_plain[i].RowText(row), seen_alt[i].RowText(row)) << i << " " << row;
      EXPECT_EQ(seen_plain[i].RowAttrs(row), seen_alt[i].RowAttrs(row)) << i << " " << row;
    }
  }
}

TEST(Editor, HelpOpensOverTheListAndClosesLeavingItUnchanged) {
  for (const KeyWord closer : {kKeyEsc, kKeyF1}) {
    SCOPED_TRACE(closer);
    Editor editor(60);
    Script script;
    // Down goes to item 3 and Space tags it, leaving the highlight on item 4, conference 3. That
    // is the entry the Alt-D pressed inside the help would mark if it got through to the list.
    script.Keys({kKeyDown, kKeySpace});
    const int before = script.Mark();
    script.Keys({kKeyF1});
    const int help = script.Mark();
    script.Keys({kKeySpace, kAltD, kKeyF10, kKeyDown, closer});  // only Esc or F1 do anything
    const int after = script.Mark();
    script.Keys({'?'});
    const int again = script.Mark();
    script.Keys({kKeyEsc, kKeyF10});
    EXPECT_TRUE(editor.Run(script));

    const VideoBuffer& window = editor.Seen(help);
    EXPECT_TRUE(Shows(window, 3, " Keys of the conference list "));
    EXPECT_EQ(window.At(4, 3).ch, 0xD5);
    EXPECT_EQ(window.At(77, 23).ch, 0xBE);
    for (const char* text : {"Space ", "Ins, Alt-I", "Del, Alt-D", "Ctrl-L,", "Alt-C ", "F10 ",
                             "0 to 9", "/, Ctrl-F", "F3 finds the", "Esc ", "Ctrl-Q R",
                             "double click tags", "F1 or Esc closes this help"}) {
      bool found = false;
      for (int row = 4; row <= 22; ++row) found = found || Shows(window, row, text);
      EXPECT_TRUE(found) << text;
    }
    for (int row = 4; row <= 22; ++row) {
      // Column 76 is the last cell inside the frame at column 77. A blank there in each row shows
      // that no line of help runs up to the edge and is cut.
      EXPECT_EQ(window.At(76, row).ch, ' ') << "a help line is cut at row " << row;
    }
    EXPECT_TRUE(Shows(editor.Seen(again), 3, " Keys of the conference list "));

    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(editor.Seen(after).RowText(row), editor.Seen(before).RowText(row)) << row;
      EXPECT_EQ(editor.Seen(after).RowAttrs(row), editor.Seen(before).RowAttrs(row)) << row;
    }
    EXPECT_EQ(editor.TagOrder(), (std::vector<int>{2}));
    EXPECT_FALSE(editor.Entry(3).Deleted);
  }
}

// F2 shows the lines the session's preview gives for the list as it stands, scrolls
// them, and changes nothing.
TEST(Editor, PreviewShowsWhatProcessingWouldDoAndChangesNothing) {
  Editor editor(60);
  int asked = 0;
  // Reads the list when it is called, not when the script is built. The "deleted: 1" on the screen
  // therefore shows that F2 asks for the lines as the list stands at that moment.
  const auto preview = [&] {
    ++asked;
    std::vector<std::string> lines = {"deleted: " + std::to_string(editor.Entry(1).Deleted)};
    for (int line = 1; line < 50; ++line) lines.push_back("line " + std::to_string(line));
    return lines;
  };
  Script script;
  // Right goes to item 2 and Alt-D marks it, conference 1, which leaves the highlight on
  // conference 2. A second Alt-D reaching the list from inside the preview would mark that one, as
  // checked at the end.
  script.Keys({kKeyRight, kAltD});
  const int before = script.Mark();
  script.Keys({kKeyF2});
  const int shown = script.Mark();
  script.Keys({kKeyPgDn});
  const int paged = script.Mark();
  script.Keys({kKeyEnd});
  const int end = script.Mark();
  script.Keys({kKeySpace, kAltD, kKeyUp, kKeyEsc});
  const int after = script.Mark();
  script.Keys({kKeyF10});
  script.Feed(editor.run.console);
  const EditorResult result = EditWith(editor.run.state, false, preview);
  EXPECT_TRUE(result.process);
  // The lines are fetched once per opening; scrolling works on the lines already there.
  EXPECT_EQ(asked, 1);

  const VideoBuffer& window = editor.Seen(shown);
  EXPECT_TRUE(Shows(window, 3, " What F10 will do "));
  EXPECT_TRUE(Shows(window, 4, " deleted: 1 "));
  EXPECT_TRUE(Shows(window, 22, " line 18 "));
  EXPECT_TRUE(Shows(window, 23, " 19/50 "));
  EXPECT_TRUE(Shows(editor.Seen(paged), 4, " line 19 "));
  EXPECT_TRUE(Shows(editor.Seen(end), 22, " line 49 "));
  EXPECT_TRUE(Shows(editor.Seen(end), 23, " 50/50 "));
  // Keys of the list do nothing while the preview is open.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(editor.Seen(after).RowText(row), editor.Seen(before).RowText(row)) << row;
  }
  EXPECT_TRUE(editor.Entry(1).Deleted);
  EXPECT_FALSE(editor.Entry(2).Deleted);
  EXPECT_TRUE(editor.TagOrder().empty());
}

// With nothing changed F10 writes nothing, and F2 says so rather than listing the files
// a run would rewrite.
TEST(Editor, PreviewOfNoChangesSaysNothingChanges) {
  Editor editor(20);
  int asked = 0;
  const auto preview = [&] {
    ++asked;
    return std::vector<std::string>{"C:\\WC30\\CONFDESC.DAT replaced"};
  };
  Script script;
  script.Keys({kKeyDown, kKeyF2});
  const int shown = script.Mark();
  script.Keys({kKeyEsc, kKeyF10});
  script.Feed(editor.run.console);
  const EditorResult result = EditWith(editor.run.state, false, preview);
  EXPECT_FALSE(result.changes_made);
  // The preview function must not even be called here: its answer would name a file that F10
  // leaves alone.
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Shows(editor.Seen(shown), 4, " Nothing changes: no conference is moved, deleted or cleared yet."));
}

// The search takes any part of the name and ignores case, so "cHat" finds "Chatter", "Sysop CHAT"
// and "Local chat". F3 goes on from the highlight and wraps round.
TEST(Editor, FindsAConferenceByName) {
  Editor editor(20);
  editor.Entry(2).Name = "Chatter";
  editor.Entry(5).Name = "Sysop CHAT";
  editor.Entry(12).Name = "Local chat";
  editor.Entry(15).Name = "Cleared chat";
  // The list no longer shows this name, so the search passes over it: after conference 12 the next
  // F3 goes round to conference 2 instead of stopping at 15.
  editor.Entry(15).Cleared = true;
  Script script;
  script.Keys({'/', 'c', 'H', 'a', 't'});
  const int prompt = script.Mark();
  script.Keys({kKeyEnter});
  const int first = script.Mark();
  script.Keys({kKeyF3});
  const int second = script.Mark();
  script.Keys({kKeyF3});
  const int third = script.Mark();
  script.Keys({kKeyF3});
  const int wrapped = script.Mark();
  script.Keys({kKeyCtrlF});
  const int reopened = script.Mark();
  // The last text comes selected: typing replaces it rather than adding to it.
  script.Keys({'z', 'z', kKeyEnter});
  const int not_found = script.Mark();
  script.Keys({kKeyEsc});
  const int closed = script.Mark();
  script.Keys({kKeyF3});  // the last text again: not found, so the prompt says so
  const int again = script.Mark();
  script.Keys({kKeyEsc, kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  EXPECT_TRUE(Shows(editor.Seen(prompt), 10, " Find a conference "));
  EXPECT_EQ(TextAt(editor.Seen(prompt), 17, 11, 17), " Name holds: cHat");
  EXPECT_EQ(HighlightedText(editor.Seen(first)), Padded("(  )  2. Chatter"));
  EXPECT_EQ(editor.run.screen.window_depth(), 0);
  EXPECT_EQ(HighlightedText(editor.Seen(second)), Padded("(  )  5. Sysop CHAT"));
  EXPECT_EQ(HighlightedText(editor.Seen(third)), Padded("(  ) 12. Local chat"));
  EXPECT_EQ(HighlightedText(editor.Seen(wrapped)), Padded("(  )  2. Chatter"));  // round again

  EXPECT_EQ(TextAt(editor.Seen(reopened), 17, 11, 17), " Name holds: cHat");
  // The label fills 13 cells from column 17, so the typed text starts at column 30. Column 29 is
  // the blank before it and keeps the prompt's own colour.
  EXPECT_EQ(editor.Seen(reopened).At(30, 11).attr, 0x1F) << "selected";
  EXPECT_EQ(editor.Seen(reopened).At(29, 11).attr, 0x30);
  EXPECT_EQ(TextAt(editor.Seen(not_found), 17, 11, 15), " Name holds: zz");
  EXPECT_EQ(editor.Seen(not_found).At(30, 11).attr, 0x30) << "typed, no longer selected";
  EXPECT_TRUE(Shows(editor.Seen(not_found), 13, " No conference name holds this text."));
  // The last two keys, Esc and F10, have the indexes again and again + 1, so again + 2 screens
  // means one wait per scripted key and none beyond them.
  EXPECT_EQ(editor.run.console.screens_at_keys().size(), static_cast<size_t>(again + 2));
  EXPECT_EQ(HighlightedText(editor.Seen(closed)), Padded("(  )  2. Chatter"));  // stays
  EXPECT_EQ(TextAt(editor.Seen(again), 17, 11, 15), " Name holds: zz");
  EXPECT_TRUE(Shows(editor.Seen(again), 13, " No conference name holds this text."));
  EXPECT_FALSE(editor.run.state.run.ChangesMade);
}

// Ctrl-U empties the text; Backspace on the selected text takes all of it, and after a
// key that leaves the selection, one character.
TEST(Editor, TheFindTextIsClearedOrEdited) {
  Editor editor(20);
  editor.Entry(4).Name = "Netmail";
  editor.Entry(9).Name = "Internet";
  Script script;
  script.Keys({'/', 'n', 'e', 't', kKeyEnter});
  script.Keys({'/', kKeyCtrlU});
  const int cleared = script.Mark();
  script.Keys({'i', 'n', 't', kKeyEnter});
  const int found = script.Mark();
  script.Keys({'/', kKeyBackspace});
  const int backspaced = script.Mark();
  // After the Backspace the text is empty and no longer selected, so these letters are added one
  // by one. The second Backspace takes the 'x' alone and leaves "int", which only "Internet"
  // holds, so the search comes round to the same item.
  script.Keys({'i', 'n', 't', 'x', kKeyBackspace, kKeyEnter});
  const int edited = script.Mark();
  script.Keys({kKeyEsc});
  EXPECT_FALSE(editor.Run(script));

  EXPECT_EQ(TextAt(editor.Seen(cleared), 17, 11, 16), " Name holds:    ");
  EXPECT_EQ(HighlightedText(editor.Seen(found)), Padded("(  )  9. Internet"));
  EXPECT_EQ(TextAt(editor.Seen(backspaced), 17, 11, 16), " Name holds:    ");
  EXPECT_EQ(HighlightedText(editor.Seen(edited)), Padded("(  )  9. Internet"));
}

TEST(Editor, DigitsGoToTheConferenceOfThatNumber) {
  Editor editor(1000);
  Script script;
  script.Keys({'7'});
  const int one_digit = script.Mark();
  // The 6 comes 1500 ms after the 7 and starts afresh; 3 and 7 join it to make 637. The limit
  // applies to the gap between two digits: 400 and 900 ms are each short enough, although together
  // they pass a second.
  script.Pause(1500).Keys({'6'}).Pause(400).Keys({'3'}).Pause(900).Keys({'7'});
  const int several = script.Mark();
  // A number past the end goes to the last conference, so 4242 in a list of 1000 lands on 999.
  script.Pause(2000).Keys({'4', '2', '4', '2'});
  const int past_end = script.Mark();
  script.Pause(1001).Keys({'5'});  // after the pause a new number starts
  const int fresh = script.Mark();
  // Right ends the number being typed. Otherwise the 2 would be added to the digits before it, and
  // the highlight would not land on conference 2.
  script.Keys({'1', kKeyRight, '2'});  // moving in between starts one too
  const int moved = script.Mark();
  script.Keys({kKeyEsc});
  EXPECT_FALSE(editor.Run(script));

  EXPECT_EQ(HighlightedText(editor.Seen(one_digit)), Padded("(  )  7. Conf 7"));
  EXPECT_EQ(HighlightedText(editor.Seen(several)), Padded("(  )637. Conf 637"));
  EXPECT_EQ(HighlightedText(editor.Seen(past_end)), Padded("(  )999. Conf 999"));
  EXPECT_EQ(HighlightedText(editor.Seen(fresh)), Padded("(  )  5. Conf 5"));
  EXPECT_EQ(HighlightedText(editor.Seen(moved)), Padded("(  )  2. Conf 2"));
}

TEST(Editor, TheBottomFrameShowsWhereTheHighlightIsAndTheMarks) {
  Editor editor(1000);
  Script script;
  const int first_page = script.Mark();
  // Three pages down go from item 1 to 43, 85 and 127, and Down adds a row, giving item 129, which
  // the frame shows as #128.
  script.Keys({kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyDown});
  const int middle = script.Mark();
  // Each key moves the highlight on, so these are four different items: two tagged, one deleted,
  // one cleared. End then shows that the counts cover the whole list and not just the visible
  // page.
  script.Keys({kKeySpace, kKeySpace, kAltD, kAltC, kKeyEnd});
  const int last_page = script.Mark();
  script.Pause(2000).Keys({'6', '3'});
  const int typing = script.Mark();
  script.Keys({'7'});
  const int typed = script.Mark();
  // Enter does nothing; the pause that ends the number takes its digits off the frame.
  script.Keys({kKeyEnter}).Pause(1000);
  const int ended = script.Mark();
  script.Keys({kKeyF10});
  EXPECT_TRUE(editor.Run(script));

  // Builds the full 80 cells: corner and line, the text, line characters up to column 69, then the
  // 11 cells of the help hint with the corner. The hint stays in place however long the text gets.
  const auto frame = [](std::string middle_text) {
    std::string row = "\xD4\xCD" + middle_text;
    row.resize(69, '\xCD');
    row += " F1 Help \xCD\xBE";
    return row;
  };
  // Numbered as the list numbers them, from 0.
  EXPECT_EQ(BottomFrame(editor.Seen(first_page)), frame(" #0 of 1000 "));
  EXPECT_EQ(BottomFrame(editor.Seen(middle)), frame(" #128 of 1000 "));
  EXPECT_EQ(BottomFrame(editor.Seen(last_page)),
            frame(" #999 of 1000 \xCD Tagged 2 \xCD Deleted 1 \xCD Cleared 1 "));
  EXPECT_EQ(editor.Seen(last_page).RowAttrs(24), std::string(80, '\x1F'));
  // The list under it keeps its place: the last page's last row is row 23.
  EXPECT_EQ(Cell(editor.Seen(last_page), 1000 - kPage + 1, 1000), Padded("(  )999. Conf 999"));
  const std::string marks = "\xCD Tagged 2 \xCD Deleted 1 \xCD Cleared 1 ";
  EXPECT_EQ(BottomFrame(editor.Seen(typing)), frame(" #63 of 1000 \xCD Go to 63_ " + marks));
  EXPECT_EQ(BottomFrame(editor.Seen(typed)), frame(" #637 of 1000 \xCD Go to 637_ " + marks));
  EXPECT_EQ(BottomFrame(editor.Seen(ended)), frame(" #637 of 1000 " + marks));

  Editor empty(0, 10);
  Script none;
  const int shown = none.Mark();
  none.Keys({kKeyEsc});
  EXPECT_FALSE(empty.Run(none));
  EXPECT_EQ(BottomFrame(empty.Seen(shown)), frame(" no conferences "));
}

TEST(Editor, TheMouse) {
  Editor editor(100);
  // The editor is tested here with the whole screen drawn, because the clicks on row 25 aim at the
  // key bar, which is not part of the list window.
  DrawMainScreen(editor.run.state);  // the key bar
  Script script;
  script.Mouse(kKeyMouseClick, 50, 7);  // row 7, right column: item 10
  const int clicked = script.Mark();
  // The row above the window, its left frame and its bottom frame: none of these is an item, so
  // the highlight must stay where it was.
  script.Mouse(kKeyMouseClick, 10, 1).Mouse(kKeyMouseClick, 1, 10).Mouse(kKeyMouseClick, 10, 24);
  const int outside = script.Mark();
  script.Mouse(kKeyMouseDoubleClick, 3, 4);  // item 3: tagged, the bar moves on
  const int double_clicked = script.Mark();
  script.Mouse(kKeyWheelDown, 40, 10).Mouse(kKeyWheelDown, 40, 10).Mouse(kKeyWheelDown, 40, 10);
  const int scrolled = script.Mark();
  script.Mouse(kKeyWheelUp, 40, 10);
  const int scrolled_back = script.Mark();
  // With the page starting at item 5, row 23 on the left is item 5 + 40 = 45, conference 44. The
  // click puts the highlight there, and the click on the key bar then acts on it.
  script.Mouse(kKeyMouseClick, 2, 23).Mouse(kKeyMouseClick, 18, 25);  // Alt-D on the key bar
  const int deleted = script.Mark();
  script.Keys({kKeyPgDn, kKeyPgDn});  // a short last page at the top
  const int paged = script.Mark();
  script.Mouse(kKeyWheelUp, 40, 10);
  const int wheeled_up = script.Mark();
  // A click on F10 is confirmed first, while the F10 key processes straight away in the tests
  // above. The 'n' and the second click show both answers.
  script.Mouse(kKeyMouseClick, 60, 25);  // F10: asks first
  const int asked = script.Mark();
  script.Keys({'n'});
  const int refused = script.Mark();
  script.Mouse(kKeyMouseClick, 60, 25).Keys({'y'});
  EXPECT_TRUE(editor.Run(script, false, /*mouse=*/true));

  EXPECT_EQ(HighlightedText(editor.Seen(clicked)), Padded("(  )  9. Conf 9"));
  EXPECT_EQ(HighlightedText(editor.Seen(outside)), Padded("(  )  9. Conf 9"));
  EXPECT_EQ(HighlightedText(editor.Seen(double_clicked)), Padded("(  )  3. Conf 3"));
  EXPECT_EQ(Cell(editor.Seen(double_clicked), 1, 3), Padded("( 1)  2. Conf 2"));
  // Three rows down: items 7 and 8 at the top, the highlight (item 4, on the right)
  // taken along to the page's first row.
  EXPECT_EQ(Cell(editor.Seen(scrolled), 7, 7), Padded("(  )  6. Conf 6"));
  EXPECT_EQ(HighlightedText(editor.Seen(scrolled)), Padded("(  )  7. Conf 7"));
  EXPECT_EQ(Cell(editor.Seen(scrolled_back), 5, 5), Padded("(  )  4. Conf 4"));
  EXPECT_EQ(HighlightedText(editor.Seen(scrolled_back)), Padded("(  )  7. Conf 7"));
  EXPECT_EQ(Cell(editor.Seen(deleted), 5, 45), Padded("(*D) 44. Conf 44"));
  EXPECT_TRUE(editor.Entry(44).Deleted);
  EXPECT_EQ(TextAt(editor.Seen(wheeled_up), 2, 4, 78), TextAt(editor.Seen(paged), 2, 3, 78))
      << "one row up, not to the last full page";
  EXPECT_TRUE(Shows(editor.Seen(asked), 9, " Process "));
  EXPECT_TRUE(Shows(editor.Seen(asked), 13, "Process the changes? (Y/N) [N] "));
  EXPECT_FALSE(Shows(editor.Seen(refused), 13, "Process the changes?")) << "no: back to the list";
  EXPECT_FALSE(editor.run.console.mouse_reporting()) << "off again once the list is left";

  // Without the setting the editor never asks for mouse reports.
  Editor quiet(10);
  EXPECT_FALSE(quiet.Run(Script{{kKeyEsc}}));
  EXPECT_FALSE(quiet.run.console.mouse_reporting());
}

// What a terminal sends, through the terminal backend's decoder, to the list's commands.
TEST(Editor, MouseReportsFromTheTerminalDriveTheList) {
  Editor editor(100);
  DrawMainScreen(editor.run.state);
  KeyDecoder decoder;
  // Feeds the decoder one character at a time, with a time for the whole report. A character gives
  // no key, or more than one, as the decoder decides, so the inner loop passes on whatever comes
  // out, with its cell.
  const auto send = [&](const std::string& report, int64_t at_ms) {
    for (const char ch : report) {
      const TerminalInput input = TerminalInput::Char(static_cast<unsigned char>(ch));
      for (const DecodedKey& key : decoder.Feed(input, at_ms)) {
        editor.run.console.AddMouse(key.key, key.at);
      }
    }
  };
  // In these mouse reports the numbers are button, column and row, with M for a press and m for a
  // release; button 65 is the wheel turning down.
  send("\x1b[<0;50;7M\x1b[<0;50;7m", 0);        // click on item 10
  send("\x1b[<0;3;4M\x1b[<0;3;4m", 1000);       // press and release on item 3 ...
  // 200 ms after the click on the same cell, so the decoder makes it a double click. The click on
  // item 3 came a full second after the one on item 10, and on another cell, and stays a single
  // one.
  send("\x1b[<0;3;4M\x1b[<0;3;4m", 1200);       // ... twice: tagged
  send("\x1b[<0;40;1M\x1b[<0;40;1m", 3000);     // outside the list: nothing
  send("\x1b[<65;40;10M", 3100);                  // the wheel
  send("\x1b[<0;60;25M\x1b[<0;60;25m", 4000);   // F10 on the key bar, which asks
  editor.run.console.AddKeys({'y'});
  // Calls Edit directly because the console has been fed already; Run would take a script.
  EXPECT_TRUE(Edit(editor.run.state, /*mouse=*/true));
  EXPECT_EQ(editor.TagOrder(), (std::vector<int>{2}));
  // Six mouse events and the 'y'. The releases must not add keys of their own, or the indexes used
  // below would no longer fit.
  ASSERT_EQ(editor.run.console.screens_at_keys().size(), 7u);  // a key wait per event, and the question
  EXPECT_EQ(HighlightedText(editor.Seen(1)), Padded("(  )  9. Conf 9"));
  EXPECT_EQ(HighlightedText(editor.Seen(3)), Padded("(  )  3. Conf 3"));
  EXPECT_EQ(Cell(editor.Seen(4), 1, 3), Padded("( 1)  2. Conf 2"));
  EXPECT_EQ(HighlightedText(editor.Seen(4)), Padded("(  )  3. Conf 3"));
  // One turn of the wheel moves the page by a row of two items, so it starts at item 3, and the
  // tagged conference is now in the top left cell.
  EXPECT_EQ(Cell(editor.Seen(5), 3, 3), Padded("( 1)  2. Conf 2"));  // a row down
}

}  // namespace
}  // namespace talvorn::testing
