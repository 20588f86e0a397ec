#pragma once
// Terminal input to PC key words. curses has already turned the terminal's known key
// sequences into key codes; what is left to us is ESC followed by a letter (the
// terminal's Alt-letter, or a person pressing Esc and then the letter), a lone ESC,
// cursor sequences the terminal description does not know, and mouse reports. Pure: no
// I/O and no clock; the caller says what time each input came at.
#include <cstdint>
#include <string>
#include <vector>

#include "screen/keys.h"

namespace talvorn {

// One unit of input as curses delivers it: a character (a Unicode code point) or a
// curses key code (KEY_UP, KEY_F(10) ...).
struct TerminalInput {
  bool is_key_code = false;
  int32_t value = 0;

  static TerminalInput Char(char32_t ch) { return {false, static_cast<int32_t>(ch)}; }
  static TerminalInput Code(int key_code) { return {true, key_code}; }
};

// A decoded key; the mouse's key words come with the cell they happened on (terminal
// coordinates, from 1).
struct DecodedKey {
  KeyWord key = 0;
  MouseAt at;
  bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
 public:
  // How long ESC waits for the letter of an Alt-letter: long enough for a person to
  // press Esc and then the letter, short enough that a lone Esc still feels prompt.
  static constexpr int64_t kPairPauseMs = 300;
  // A second press on the same cell within this is a double click.
  static constexpr int64_t kDoubleClickMs = 400;

  // Takes one input that came at `now_ms`; gives the keys it completes (none while an
  // ESC sequence is open; none for input that has no PC key). An ESC sequence left open
  // past the pause ends first, as Expire would have ended it.
  std::vector<DecodedKey> Feed(TerminalInput input, int64_t now_ms);
  // Once the pause has passed by `now_ms`, the open sequence ends as it stands.
  std::vector<DecodedKey> Expire(int64_t now_ms);
  // An ESC sequence is open: the caller should call Expire after WaitLeft ms.
  bool waiting() const { return !pending_.empty(); }
  int64_t WaitLeft(int64_t now_ms) const;

 private:
  std::vector<DecodedKey> FeedAt(TerminalInput input);
  std::vector<DecodedKey> FeedEscaped(TerminalInput input);
  std::vector<DecodedKey> EndPending();
  std::vector<DecodedKey> Mouse(int button, bool press, int column, int row);

  std::string pending_;          // the open sequence, from its ESC
  std::vector<int32_t> x10_;     // the three inputs after ESC [ M (the old mouse report)
  int64_t pending_since_ = 0;
  int64_t now_ = 0;
  MouseAt last_press_;
  int64_t last_press_time_ = 0;
  bool press_can_double_ = false;
};

}  // namespace talvorn
