#pragma once
// The pick list: items laid out in one or more columns in the current window, a
// highlight bar moved by the kit's keys, and a key table whose other keys end the pick
// with a command for the caller.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

namespace talvorn {

using PickCommand = int;
inline constexpr PickCommand kPickNone = 0;          // the key does nothing
inline constexpr PickCommand kPickSelect = 1;        // Enter (default)
inline constexpr PickCommand kPickQuit = 2;          // Esc (default)
inline constexpr PickCommand kPickUp = 3;
inline constexpr PickCommand kPickDown = 4;
inline constexpr PickCommand kPickLeft = 5;
inline constexpr PickCommand kPickRight = 6;
inline constexpr PickCommand kPickPageUp = 7;
inline constexpr PickCommand kPickPageDown = 8;
inline constexpr PickCommand kPickFirst = 9;
inline constexpr PickCommand kPickLast = 10;
inline constexpr PickCommand kPickInputClosed = 11;  // input ended while picking
inline constexpr PickCommand kPickTimeout = 12;      // no key within PickOptions::key_wait_ms
inline constexpr PickCommand kPickUser = 100;        // callers' own commands from here

// Key sequences (one key, or two such as Ctrl-Q Ctrl-R) to commands. Starts with the
// kit's default table.
class PickKeys {
 public:
  PickKeys();
  // Adding a key already in the table replaces its command; adding it with kPickNone
  // blanks the entry, so the key is no longer recognised at all.
  void AddKey(KeyWord key, PickCommand command);
  void AddKeys(std::vector<KeyWord> sequence, PickCommand command);
  // The command for a complete sequence; kPickNone when unknown or blanked.
  PickCommand Lookup(const std::vector<KeyWord>& sequence) const;
  // True when `sequence` starts a longer sequence of the table (Ctrl-Q ...).
  bool IsPrefix(const std::vector<KeyWord>& sequence) const;

 private:
  std::map<std::vector<KeyWord>, PickCommand> table_;
};

struct PickOptions {
  int columns = 1;
  bool wrap = true;  // moving past either end continues at the other
  // A double click on an item highlights it and then acts as this key.
  KeyWord double_click_key = kKeyEnter;
  // Called after each drawing of the page, with the highlight and first shown item (for
  // a position shown on the window's frame).
  std::function<void(int highlight, int first)> after_draw;
  // Above 0: a wait for a key ends after this long with kPickTimeout (something shown
  // for a while, such as digits being typed, is then taken back).
  int64_t key_wait_ms = 0;
};

// Item colours; [0] items, [3] the highlighted item; the others are the kit's markers.
using PickColours = std::array<uint8_t, 7>;

// Runs the pick list in the current window's interior (each column is
// inner width / columns wide; items are laid out across rows). `highlight` and `first`
// (the item in the top-left cell) count from 1 and are updated. Draws the visible page
// first, so every change shows. Returns the command of the key that ended the pick.
// The mouse: a click on an item highlights it, a double click also acts as the
// options' key, and the wheel scrolls by rows.
PickCommand RunPickList(Screen& screen, const PickKeys& keys, const PickOptions& options,
                        int item_count, const std::function<std::string(int)>& item_text,
                        const PickColours& colours, int& highlight, int& first);

// Draws the visible page without waiting for keys.
void DrawPickList(Screen& screen, const PickOptions& options, int item_count,
                  const std::function<std::string(int)>& item_text, const PickColours& colours,
                  int highlight, int first);

}  // namespace talvorn
