#pragma once
// Terminal input to PC key words. curses has already turned the terminal's known key
// sequences into key codes; what is left to us is ESC followed quickly by a letter (the
// terminal's Alt-letter), a lone ESC, and cursor sequences the terminal description
// does not know. Pure: no I/O, and the caller says when the ESC delay has run out.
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

class KeyDecoder {
 public:
  // Takes one input; gives the keys it completes (none while an ESC sequence is open;
  // none for input that has no PC key).
  std::vector<KeyWord> Feed(TerminalInput input);
  // Nothing followed within the ESC delay: the open sequence ends as it stands.
  std::vector<KeyWord> Expire();
  // An ESC sequence is open: the caller should wait no longer than the ESC delay.
  bool waiting() const { return !pending_.empty(); }

 private:
  std::vector<KeyWord> FeedEscaped(TerminalInput input);
  std::string pending_;  // the open sequence, from its ESC
};

}  // namespace talvorn
