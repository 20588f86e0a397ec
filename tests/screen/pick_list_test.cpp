/*
 * Runs RunPickList on a scripted console that supplies fixed keys and keeps the screens shown when
 * keys were asked for. PickRun opens the window and holds the key table, to which a test can add
 * its own bindings before the run. The highlight and the first item shown go in by reference, so a
 * test sets the starting state and reads the final one from the same two variables, next to the
 * command that ended the pick.
 */
#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/scripted_console.h"

namespace talvorn {
namespace {

// The drawing test relies on the first value, 0x1F, for items and blank cells and on 0x70 for the
// highlight.
const PickColours kColours = {0x1F, 0x1C, 0x20, 0x70, 0x07, 0x0F, 0x0F};

std::string ItemText(int item) { return "Item " + std::to_string(item); }

// The editor's list: 2 columns of 39 characters over 21 rows, 42 items a page.
struct PickRun {
  explicit PickRun(std::vector<KeyWord> keys) : console(std::move(keys)), screen(console) {
    WindowLayout layout;
    // The border takes the outer cells of this area, which leaves columns 2 to 79 and rows 3 to
    // 23: 78 columns and 21 rows.
    layout.area = {1, 2, 80, 24};
    screen.OpenWindow(layout);
  }
  PickCommand Run(int item_count, int& highlight, int& first, bool wrap = true) {
    PickOptions options;
    options.columns = 2;
    options.wrap = wrap;
    return RunPickList(screen, keys, options, item_count, ItemText, kColours, highlight, first);
  }
  // Members are built in the order declared here, and the screen's constructor is given the
  // console, so the console has to stay above it.
  ScriptedConsole console;
  Screen screen;
  PickKeys keys;
};

constexpr KeyWord kKeyX = 'x';

TEST(PickList, Movement) {
  // Items count from 1 and run along the rows, so with two columns the first item shown is an odd
  // number; a 4 passed in becomes 3. A hundred items make 50 rows, and the last full page starts
  // at row 30, which is item 59. That is where End and wrapping upwards lead. A highlight of 60
  // with first at 1 scrolls just far enough to put its row at the bottom, giving 19.
  struct Case {
    const char* name;
    int item_count;
    int highlight;
    int first;
    std::vector<KeyWord> keys;
    int expected_highlight;
    int expected_first;
    bool wrap = true;
  };
  // Paging moves both numbers by 42: from 5 and 1 to 47 and 43, then 89 and 85. Page Down may thus
  // show a short page beyond 59. If the item falls past the end of that page it stops at the last
  // item, as 40 does at 100; with no further page it wraps to the top with its row kept. The key
  // after Ctrl-Q is used up even when the pair means nothing.
  const Case cases[] = {
      {"right within a row", 100, 1, 1, {kKeyRight}, 2, 1},
      {"right to the next row", 100, 2, 1, {kKeyRight}, 3, 1},
      {"left to the previous row", 100, 3, 1, {kKeyLeft}, 2, 1},
      {"down keeps the left column", 100, 1, 1, {kKeyDown}, 3, 1},
      {"down keeps the right column", 100, 2, 1, {kKeyDown}, 4, 1},
      {"up", 100, 4, 1, {kKeyUp}, 2, 1},
      {"control keys", 100, 1, 1, {kKeyCtrlX, kKeyCtrlZ, kKeyCtrlD, kKeyCtrlE, kKeyCtrlS}, 3, 1},
      {"ctrl-w is up", 100, 6, 1, {kKeyCtrlW}, 4, 1},
      {"down off the page scrolls one row", 100, 41, 1, {kKeyDown}, 43, 3},
      {"right off the page scrolls one row", 100, 42, 1, {kKeyRight}, 43, 3},
      {"up off the page scrolls one row", 100, 3, 3, {kKeyUp}, 1, 1},
      {"moves on the page leave it", 100, 30, 19, {kKeyUp, kKeyUp}, 26, 19},
      {"right on the last item wraps", 100, 100, 59, {kKeyRight}, 1, 1},
      {"left on the first item wraps", 100, 1, 1, {kKeyLeft}, 100, 59},
      {"down from the last row, left", 100, 99, 59, {kKeyDown}, 1, 1},
      {"down from the last row, right", 100, 100, 59, {kKeyDown}, 2, 1},
      {"up from the first row, left", 100, 1, 1, {kKeyUp}, 99, 59},
      {"up from the first row, right", 100, 2, 1, {kKeyUp}, 100, 59},
      {"up to a short last row", 99, 2, 1, {kKeyUp}, 99, 59},
      {"down to a short last row", 99, 98, 57, {kKeyDown}, 99, 59},
      {"down from a short last row", 99, 99, 59, {kKeyDown}, 1, 1},
      {"page down keeps the row", 100, 5, 1, {kKeyPgDn}, 47, 43},
      {"ctrl-c pages down", 100, 5, 1, {kKeyCtrlC, kKeyCtrlC}, 89, 85},
      {"page down past the end wraps", 100, 5, 1, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 5, 1},
      {"page down onto a short page", 100, 40, 1, {kKeyPgDn, kKeyPgDn}, 100, 85},
      {"page up keeps the row", 100, 47, 43, {kKeyPgUp}, 5, 1},
      {"ctrl-r pages up", 100, 89, 85, {kKeyCtrlR, kKeyCtrlR}, 5, 1},
      {"page up near the top", 100, 10, 3, {kKeyPgUp}, 1, 1},
      {"page up on the first page wraps", 100, 5, 1, {kKeyPgUp}, 63, 59},
      {"page up then down", 100, 5, 1, {kKeyPgUp, kKeyPgDn}, 5, 1},
      {"paging a single page", 30, 5, 1, {kKeyPgDn}, 30, 1},
      {"paging up a single page", 30, 5, 1, {kKeyPgUp}, 1, 1},
      {"home", 100, 77, 59, {kKeyHome}, 1, 1},
      {"end", 100, 1, 1, {kKeyEnd}, 100, 59},
      {"ctrl-q ctrl-r", 100, 77, 59, {kKeyCtrlQ, kKeyCtrlR}, 1, 1},
      {"ctrl-q ctrl-c", 100, 1, 1, {kKeyCtrlQ, kKeyCtrlC}, 100, 59},
      {"ctrl-q then an unknown key", 100, 5, 1, {kKeyCtrlQ, kKeyX, kKeyRight}, 6, 1},
      {"ctrl-q then a movement key", 100, 5, 1, {kKeyCtrlQ, kKeyRight}, 5, 1},
      {"typed letters do not search", 100, 5, 1, {'I', 't', '9'}, 5, 1},
      {"highlight past the end", 100, 150, 77, {}, 1, 1},
      {"highlight off the page", 100, 60, 1, {}, 60, 19},
      {"first out of step with the columns", 100, 10, 4, {}, 10, 3},
      {"no wrap: right on the last item", 100, 100, 59, {kKeyRight}, 100, 59, false},
      {"no wrap: up on the first row", 100, 2, 1, {kKeyUp}, 2, 1, false},
      {"no wrap: page down on the last page", 100, 89, 85, {kKeyPgDn}, 100, 85, false},
      {"empty list", 0, 1, 1, {kKeyDown, kKeyEnd, kKeyPgDn}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyWord> keys = c.keys;
    // The closing Esc ends the pick before the script runs out of keys.
    keys.push_back(kKeyEsc);
    PickRun run(keys);
    int highlight = c.highlight;
    int first = c.first;
    EXPECT_EQ(run.Run(c.item_count, highlight, first, c.wrap), kPickQuit);
    EXPECT_EQ(highlight, c.expected_highlight);
    EXPECT_EQ(first, c.expected_first);
    // No keys left over means that none of the movement keys ended the pick early.
    EXPECT_EQ(run.console.keys_left(), 0u);
  }
}

TEST(PickList, DrawsItemsAndTheHighlight) {
  PickRun run({kKeyRight, kKeyEnd, kKeyEsc});
  int highlight = 1;
  int first = 1;
  const std::string long_name(50, 'L');
  PickOptions options;
  options.columns = 2;
  const auto text = [&](int item) { return item == 3 ? long_name : ItemText(item); };
  // The empty list uses up the keys given to the constructor, which is why more are added for the
  // second run.
  run.Run(0, highlight, first);  // nothing to show: an empty page
  const VideoBuffer& empty = run.console.screens_at_keys().front();
  // RowText gives a string indexed from 0, while At counts from 1, so substr(1, 78) is columns 2
  // to 79.
  EXPECT_EQ(empty.RowText(3).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(empty.At(2, 3).attr, 0x1F);

  run.console.AddKeys({kKeyRight, kKeyEnd, kKeyEsc});
  // The screens of both runs collect in one list; the second run's begin at this index, one for
  // each of its three keys.
  const size_t start = run.console.screens_at_keys().size();
  highlight = 1;
  first = 1;
  RunPickList(run.screen, run.keys, options, 99, text, kColours, highlight, first);
  const auto& screens = run.console.screens_at_keys();
  ASSERT_EQ(screens.size(), start + 3);

  const VideoBuffer& opening = screens[start];
  const auto pad = [](std::string s) { s.resize(39, ' '); return s; };
  EXPECT_EQ(opening.RowText(3).substr(1, 78), pad("Item 1") + pad("Item 2"));
  // Item 3 has 50 characters and is cut to the 39 of its column, so it does not run into item 4.
  EXPECT_EQ(opening.RowText(4).substr(1, 78), std::string(39, 'L') + pad("Item 4"));
  EXPECT_EQ(opening.RowText(23).substr(1, 78), pad("Item 41") + pad("Item 42"));
  // The highlight colours the full width of the cell, including the blanks after the text.
  for (int column = 2; column <= 40; ++column) EXPECT_EQ(opening.At(column, 3).attr, 0x70);
  for (int column = 41; column <= 79; ++column) EXPECT_EQ(opening.At(column, 3).attr, 0x1F);
  // 0xB3 is the vertical line of the frame, which drawing the items must leave alone.
  EXPECT_EQ(opening.At(1, 3).ch, 0xB3);
  EXPECT_EQ(opening.At(80, 3).ch, 0xB3);

  const VideoBuffer& moved = screens[start + 1];
  EXPECT_EQ(moved.At(2, 3).attr, 0x1F);
  // This screen was taken after Right, so the highlight now covers item 2 in the second column.
  EXPECT_EQ(moved.At(41, 3).attr, 0x70);

  // The last page: item 99 alone on the bottom row, the cell beside it blank.
  const VideoBuffer& last = screens[start + 2];
  EXPECT_EQ(last.RowText(23).substr(1, 78), pad("Item 99") + std::string(39, ' '));
  EXPECT_EQ(last.At(2, 23).attr, 0x70);
  EXPECT_EQ(last.At(41, 23).attr, 0x1F);
  // Ninety-nine items also fill 50 rows, so the last page starts at item 59 again.
  EXPECT_EQ(last.RowText(3).substr(1, 39), pad("Item 59"));
}

TEST(PickList, DisabledKeyDoesNothing) {
  PickRun run({kKeyEnter, kKeyRight, kKeyEnter, kKeyEsc});
  // Binding a key to kPickNone takes its default meaning away: both Enters are read and ignored,
  // and only Right and Esc take effect.
  run.keys.AddKey(kKeyEnter, kPickNone);
  int highlight = 5;
  int first = 1;
  EXPECT_EQ(run.Run(100, highlight, first), kPickQuit);
  EXPECT_EQ(highlight, 6);
  EXPECT_EQ(run.keys.Lookup({kKeyEnter}), kPickNone);
}

TEST(PickList, CommandsEndThePick) {
  // Commands built on kPickUser belong to the caller. The pick ends and returns them, with the
  // highlight on the item they apply to.
  constexpr PickCommand kTag = kPickUser + 1;
  constexpr PickCommand kDelete = kPickUser + 2;
  const KeyWord alt_d = *AltKey('d');
  struct Case {
    const char* name;
    std::vector<KeyWord> keys;
    PickCommand expected;
    int expected_highlight;
  };
  const Case cases[] = {
      {"enter selects", {kKeyDown, kKeyEnter}, kPickSelect, 7},
      {"esc quits", {kKeyEsc}, kPickQuit, 5},
      {"a user key", {kKeyRight, kKeySpace}, kTag, 6},
      {"an alt key", {alt_d}, kDelete, 5},
      {"replaced key", {kKeyF10}, kPickSelect, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickRun run(c.keys);
    run.keys.AddKey(kKeySpace, kTag);
    run.keys.AddKey(alt_d, kDelete);
    // The second binding of the same key replaces the first, so F10 selects.
    run.keys.AddKey(kKeyF10, kPickNone);
    run.keys.AddKey(kKeyF10, kPickSelect);
    int highlight = 5;
    int first = 1;
    EXPECT_EQ(run.Run(100, highlight, first), c.expected);
    EXPECT_EQ(highlight, c.expected_highlight);
    EXPECT_EQ(run.console.keys_left(), 0u);
  }
}

TEST(PickList, EndedInputEndsThePick) {
  // The second script stops inside a two-key sequence: closed input must end the pick there too,
  // not leave it waiting for the other key.
  for (const std::vector<KeyWord>& keys : {std::vector<KeyWord>{kKeyRight},
                                           std::vector<KeyWord>{kKeyRight, kKeyCtrlQ}}) {
    PickRun run(keys);
    run.console.EndInputAfterKeys();
    int highlight = 1;
    int first = 1;
    EXPECT_EQ(run.Run(100, highlight, first), kPickInputClosed);
    EXPECT_EQ(highlight, 2);
  }
}

TEST(PickKeys, DefaultTable) {
  const PickKeys keys;
  struct Row {
    std::vector<KeyWord> sequence;
    PickCommand command;
  };
  // Ctrl-Q (0x11) has no command alone but changes the next key: Ctrl-R (0x12) pages up by itself
  // and goes to the first item after Ctrl-Q. The raw numbers also pin down the values behind the
  // key constants.
  const Row rows[] = {
      {{0x000D}, kPickSelect},     {{0x001B}, kPickQuit},       {{0x4800}, kPickUp},
      {{0x05}, kPickUp},           {{0x17}, kPickUp},           {{0x5000}, kPickDown},
      {{0x18}, kPickDown},         {{0x1A}, kPickDown},         {{0x4900}, kPickPageUp},
      {{0x12}, kPickPageUp},       {{0x5100}, kPickPageDown},   {{0x03}, kPickPageDown},
      {{0x4B00}, kPickLeft},       {{0x13}, kPickLeft},         {{0x4D00}, kPickRight},
      {{0x04}, kPickRight},        {{0x4700}, kPickFirst},      {{0x11, 0x12}, kPickFirst},
      {{0x4F00}, kPickLast},       {{0x11, 0x03}, kPickLast},   {{0x11}, kPickNone},
      {{'a'}, kPickNone},          {{0x4400}, kPickNone},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(keys.Lookup(row.sequence), row.command) << "key " << row.sequence.front();
  }
  EXPECT_TRUE(keys.IsPrefix({kKeyCtrlQ}));
  EXPECT_FALSE(keys.IsPrefix({kKeyCtrlR}));
  // A complete sequence is not a prefix, so its command can run at once without waiting for
  // another key.
  EXPECT_FALSE(keys.IsPrefix({kKeyCtrlQ, kKeyCtrlR}));
}

}  // namespace
}  // namespace talvorn
