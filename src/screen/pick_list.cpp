/*
 * Shows a list in one or more columns inside a screen's text area and moves a highlight through it
 * by keys, wheel and mouse until a command ends it. RunPickList brings the caller's position into
 * range, then loops: draw, call the caller's hook, read a key, look it up in PickKeys, and either
 * move or return the command. PickState does the arithmetic, with items counted from 0, while
 * callers and the item text function count from 1. The caller's highlight and first are written
 * back after each change, so they are current whichever way the loop ends.
 */
#include "screen/pick_list.h"

#include <algorithm>

namespace talvorn {

// Ctrl-R and Ctrl-C page when pressed alone but go to the first or last item after Ctrl-Q, which
// has no meaning of its own here.
PickKeys::PickKeys() {
  table_ = {
      {{kKeyEnter}, kPickSelect},          {{kKeyEsc}, kPickQuit},
      {{kKeyUp}, kPickUp},                 {{kKeyCtrlE}, kPickUp},
      {{kKeyCtrlW}, kPickUp},              {{kKeyDown}, kPickDown},
      {{kKeyCtrlX}, kPickDown},            {{kKeyCtrlZ}, kPickDown},
      {{kKeyPgUp}, kPickPageUp},           {{kKeyCtrlR}, kPickPageUp},
      {{kKeyPgDn}, kPickPageDown},         {{kKeyCtrlC}, kPickPageDown},
      {{kKeyLeft}, kPickLeft},             {{kKeyCtrlS}, kPickLeft},
      {{kKeyRight}, kPickRight},           {{kKeyCtrlD}, kPickRight},
      {{kKeyHome}, kPickFirst},            {{kKeyCtrlQ, kKeyCtrlR}, kPickFirst},
      {{kKeyEnd}, kPickLast},              {{kKeyCtrlQ, kKeyCtrlC}, kPickLast},
  };
}

void PickKeys::AddKey(KeyWord key, PickCommand command) { AddKeys({key}, command); }

// A sequence holds one command: binding it again replaces the old one, and binding it to kPickNone
// removes it. RunPickList gathers at most two keys, so a longer sequence is not reached from
// there.
void PickKeys::AddKeys(std::vector<KeyWord> sequence, PickCommand command) {
  if (sequence.empty()) return;
  if (command == kPickNone) {
    table_.erase(sequence);
  } else {
    table_[std::move(sequence)] = command;
  }
}

PickCommand PickKeys::Lookup(const std::vector<KeyWord>& sequence) const {
  const auto found = table_.find(sequence);
  return found == table_.end() ? kPickNone : found->second;
}

bool PickKeys::IsPrefix(const std::vector<KeyWord>& sequence) const {
  // The first entry not below `sequence` is the only candidate that can extend it.
  auto it = table_.upper_bound(sequence);
  // upper_bound passes over an exact match, so a complete sequence is not its own prefix. This
  // needs the table in lexicographic order, where {Ctrl-Q} is followed directly by the sequences
  // that start with it.
  if (it == table_.end()) return false;
  const std::vector<KeyWord>& candidate = it->first;
  return candidate.size() > sequence.size() &&
         std::equal(sequence.begin(), sequence.end(), candidate.begin());
}

namespace {

// The list's geometry and position, counted from 0 inside.
struct PickState {
  // May be 0, while columns and rows are at least 1 once Normalised has run; the divisions below
  // depend on that.
  int count;
  int columns;
  int rows;
  bool wrap;
  int highlight;  // item index
  int first;      // item index of the top-left cell, a multiple of `columns`

  int page() const { return rows * columns; }
  // Rounds up to count a short last row: 10 items in 3 columns make 4 rows.
  int total_rows() const { return (count + columns - 1) / columns; }
  bool Visible(int item) const { return item >= first && item < first + page(); }
  // The page that ends with the last row: 10 items in 3 columns and 2 rows give (4 - 2) * 3 = 6. A
  // list that fits on one page gives 0.
  int LastPageFirst() const { return std::max(0, total_rows() - rows) * columns; }

  // The wheel: the page moves a row, taking the highlight along only when it would
  // leave the page.
  void ScrollRows(int rows_down) {
    int target = first + rows_down * columns;
    // Paging may have left a short last page on top; the wheel does not go further down
    // than that, and up it goes a row at a time from where the page is.
    if (rows_down > 0) target = std::min(target, std::max(first, LastPageFirst()));
    target = std::max(target, 0);
    if (target == first) return;
    first = target;
    while (highlight < first) highlight += columns;
    while (highlight >= first + page()) highlight -= columns;
    // Stepping by whole rows can pass the end of a short last row. With 10 items, 3 columns and a
    // single row, scrolling from first 6 takes highlight 8 to 11, cut back to 9.
    highlight = std::min(highlight, count - 1);
  }

  // Scrolls the least that shows the highlight.
  void ShowHighlight() {
    const int row = highlight / columns;
    const int first_row = first / columns;
    if (row < first_row) {
      first = row * columns;
    } else if (row >= first_row + rows) {
      // Puts the highlight's row at the bottom of the page: with 3 columns and 2 rows, item 9 is
      // in row 3, so first becomes (3 - 2 + 1) * 3 = 6.
      first = (row - rows + 1) * columns;
    }
  }

  // Needs at least one item, since with none `last` would be -1 and could become the highlight.
  void Move(PickCommand command) {
    const int last = count - 1;
    const int column = highlight % columns;
    switch (command) {
      case kPickRight:
        if (highlight < last) {
          ++highlight;
        } else if (wrap) {
          highlight = 0;
        }
        break;
      case kPickLeft:
        if (highlight > 0) {
          --highlight;
        } else if (wrap) {
          highlight = last;
        }
        break;
      case kPickDown:
        if (highlight / columns < total_rows() - 1) {
          // A short last row without this column: its last item.
          highlight = std::min(highlight + columns, last);
        } else if (wrap) {
          // The first row has this column even in a list shorter than a row, because the highlight
          // already stands in it.
          highlight = column;
        }
        break;
      case kPickUp:
        if (highlight >= columns) {
          highlight -= columns;
        } else if (wrap) {
          // The last row may lack this column: with 10 items in 3 columns, going up from item 2
          // aims at 11 and lands on 9.
          highlight = std::min((total_rows() - 1) * columns + column, last);
        }
        break;
      case kPickPageDown:
        if (first + page() <= last) {
          // The page and the highlight move together, so the highlight keeps its row.
          first += page();
          highlight = std::min(highlight + page(), last);
        } else if (wrap && first > 0) {
          // Wrapping keeps the highlight's place on the page. A list that has not left its first
          // page does not get here; its highlight goes to the last item instead.
          const int offset = highlight - first;
          first = 0;
          highlight = std::min(offset, last);
        } else {
          highlight = last;
        }
        break;
      case kPickPageUp:
        if (first > 0) {
          // Near the top the page moves less than the highlight does: with a page of 6, first 3
          // and highlight 7 become 0 and 1.
          first = std::max(first - page(), 0);
          highlight = std::max(highlight - page(), 0);
        } else if (wrap && first + page() <= last) {
          const int offset = highlight - first;
          first = LastPageFirst();
          highlight = std::min(first + offset, last);
        } else {
          highlight = 0;
        }
        break;
      case kPickFirst:
        highlight = 0;
        break;
      case kPickLast:
        highlight = last;
        break;
      default:
        return;
    }
    ShowHighlight();
  }
};

// A range test, so it holds only while the movement commands are declared in one run from kPickUp
// to kPickLast.
bool IsMovement(PickCommand command) {
  return command >= kPickUp && command <= kPickLast;
}

// Pads or cuts to the exact width, so a shorter text wipes out what the cell showed before. The
// width must not be negative, as the cast would make it huge.
std::string Fitted(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// Brings caller-supplied positions into range: a highlight off the list goes to item 1,
// shown first.
PickState Normalised(const PickOptions& options, int rows, int item_count, int highlight,
                     int first) {
  PickState state{std::max(item_count, 0), std::max(options.columns, 1), std::max(rows, 1),
                  options.wrap, highlight - 1, first - 1};
  if (state.count == 0 || state.highlight < 0 || state.highlight >= state.count) {
    state.highlight = 0;
    state.first = 0;
  }
  state.first = std::clamp(state.first, 0, std::max(state.count - 1, 0));
  // Back to the start of a row, as the grid arithmetic expects: with 3 columns, 5 becomes 3.
  // ShowHighlight then moves the page if the highlight is not on it.
  state.first -= state.first % state.columns;
  state.ShowHighlight();
  return state;
}

void Draw(Screen& screen, const PickState& state, const std::function<std::string(int)>& item_text,
          const PickColours& colours) {
  const Rect area = screen.TextArea();
  const int width = (area.right - area.left + 1) / state.columns;
  if (width <= 0) return;
  for (int cell = 0; cell < state.page(); ++cell) {
    const int item = state.first + cell;
    const int row = cell / state.columns + 1;
    const int column = (cell % state.columns) * width + 1;
    if (item < state.count) {
      const uint8_t attr = item == state.highlight ? colours[3] : colours[0];
      screen.WriteAt(column, row, Fitted(item_text(item + 1), width), attr);
    } else {
      // Cells past the last item are blanked, or a short last page would still show items of the
      // page before.
      screen.WriteAt(column, row, std::string(static_cast<size_t>(width), ' '), colours[0]);
    }
  }
}

// The item under a screen cell; -1 for none.
int ItemAt(const Screen& screen, const PickState& state, MouseAt at) {
  // The reverse of Draw's layout, with the same cell width; the two must change together.
  const Rect area = screen.TextArea();
  const int width = (area.right - area.left + 1) / state.columns;
  if (width <= 0 || at.row < area.top || at.row > area.bottom || at.column < area.left) {
    return -1;
  }
  const int column = (at.column - area.left) / width;
  // Dividing the width can leave a strip at the right that belongs to no column: 80 cells in 3
  // columns of 26 leave 2.
  if (column >= state.columns) return -1;
  const int item = state.first + (at.row - area.top) * state.columns + column;
  return item < state.count ? item : -1;
}

int InteriorRows(const Screen& screen) {
  const Rect area = screen.TextArea();
  return area.bottom - area.top + 1;
}

}  // namespace

void DrawPickList(Screen& screen, const PickOptions& options, int item_count,
                  const std::function<std::string(int)>& item_text, const PickColours& colours,
                  int highlight, int first) {
  const PickState state =
      Normalised(options, InteriorRows(screen), item_count, highlight, first);
  Draw(screen, state, item_text, colours);
}

PickCommand RunPickList(Screen& screen, const PickKeys& keys, const PickOptions& options,
                        int item_count, const std::function<std::string(int)>& item_text,
                        const PickColours& colours, int& highlight, int& first) {
  PickState state = Normalised(options, InteriorRows(screen), item_count, highlight, first);
  const auto store = [&] {
    highlight = state.highlight + 1;
    first = state.first + 1;
  };
  // Stored before the first draw, so the hook and an immediate end of input see corrected values.
  // An empty list gives 1 for both.
  store();
  for (;;) {
    Draw(screen, state, item_text, colours);
    if (options.after_draw) options.after_draw(highlight, first);
    std::vector<KeyWord> sequence;
    const std::optional<KeyWord> key =
        options.key_wait_ms > 0 ? screen.ReadKeyWithin(options.key_wait_ms) : screen.ReadKey();
    if (!key) return kPickInputClosed;
    if (*key == kKeyTimeout) return kPickTimeout;
    if (*key == kKeyWheelUp || *key == kKeyWheelDown) {
      if (state.count > 0) state.ScrollRows(*key == kKeyWheelDown ? 1 : -1);
      store();
      continue;
    }
    if (*key == kKeyMouseClick || *key == kKeyMouseDoubleClick) {
      const int item = ItemAt(screen, state, screen.mouse_at());
      if (item < 0) continue;
      state.highlight = item;
      store();
      // A single click only moves the highlight; the item was on the page already, so nothing
      // scrolls.
      if (*key == kKeyMouseClick) continue;
      // A double click stands for the key the options name, and ends the list only if that key is
      // bound to something other than a movement.
      const PickCommand command = keys.Lookup({options.double_click_key});
      if (command == kPickNone || IsMovement(command)) continue;
      return command;
    }
    sequence.push_back(*key);
    if (keys.IsPrefix(sequence)) {
      // This wait has no time limit, even when key_wait_ms is set. A key that begins a longer
      // sequence therefore does not act alone, and a pair that is not bound is dropped whole.
      const std::optional<KeyWord> next = screen.ReadKey();
      if (!next) return kPickInputClosed;
      sequence.push_back(*next);
    }
    const PickCommand command = keys.Lookup(sequence);
    if (command == kPickNone) continue;
    if (IsMovement(command)) {
      if (state.count > 0) state.Move(command);
      store();
      continue;
    }
    // Reached for an empty list too: Enter then returns kPickSelect with the highlight at 1,
    // although there is no such item.
    store();
    return command;
  }
}

}  // namespace talvorn
