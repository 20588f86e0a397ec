#include "screen/key_decoder.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "screen/cp437.h"

namespace talvorn {
namespace {

constexpr char kEsc = 0x1B;
// Enough for any cursor or function key sequence; a longer one is not a key.
constexpr size_t kMaxSequence = 12;

// Mouse report button bits.
constexpr int kButtonMask = 0x03;
constexpr int kButtonRelease = 0x03;  // the old report's release, which names no button
constexpr int kMotion = 0x20;
constexpr int kWheel = 0x40;

std::optional<KeyWord> FromKeyCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return static_cast<KeyWord>(kKeyF1 + ExtendedKey(static_cast<uint8_t>(code - KEY_F(1))));
  }
  switch (code) {
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    // Keypad and VT220-style variants of Home, End and the paging keys.
    case KEY_HOME: case KEY_A1: case KEY_FIND: return kKeyHome;
    case KEY_END: case KEY_C1: case KEY_SELECT: return kKeyEnd;
    case KEY_PPAGE: case KEY_A3: return kKeyPgUp;
    case KEY_NPAGE: case KEY_C3: return kKeyPgDn;
    case KEY_B2: return kKeyKeypad5;
    case KEY_ENTER: return kKeyEnter;
    case KEY_BACKSPACE: return kKeyBackspace;
    case KEY_IC: return kKeyInsert;
    case KEY_DC: return kKeyDelete;
    case KEY_BTAB: return kKeyShiftTab;
    case KEY_F(11): return kKeyF11;
    case KEY_F(12): return kKeyF12;
    default: return std::nullopt;  // mouse, resize, keys a PC keyboard does not have
  }
}

std::optional<KeyWord> FromCharacter(char32_t ch) {
  if (ch == '\r' || ch == '\n') return kKeyEnter;
  if (ch == 0x7F) return kKeyBackspace;  // what most terminals send for Backspace
  const std::optional<uint8_t> cp437 = UnicodeToCp437(ch);
  if (!cp437) return std::nullopt;
  return CharacterKey(*cp437);
}

std::vector<DecodedKey> Keys(std::optional<KeyWord> key) {
  if (!key) return {};
  return {DecodedKey{*key, {}}};
}

std::vector<DecodedKey> Single(TerminalInput input) {
  return Keys(input.is_key_code ? FromKeyCode(input.value)
                                : FromCharacter(static_cast<char32_t>(input.value)));
}

// "<b;x;y" of an SGR mouse report; false when it is not one.
bool ParseSgrMouse(const std::string& parameters, int& button, int& column, int& row) {
  if (parameters.empty() || parameters[0] != '<') return false;
  int values[3] = {0, 0, 0};
  size_t index = 0;
  bool digits = false;
  for (size_t i = 1; i < parameters.size(); ++i) {
    const char ch = parameters[i];
    if (ch == ';') {
      if (!digits || ++index >= 3) return false;
      digits = false;
    } else if (ch >= '0' && ch <= '9' && values[index] < 100000) {
      values[index] = values[index] * 10 + (ch - '0');
      digits = true;
    } else {
      return false;
    }
  }
  if (index != 2 || !digits) return false;
  button = values[0];
  column = values[1];
  row = values[2];
  return true;
}

std::optional<KeyWord> FromCsi(const std::string& parameters, char final) {
  switch (final) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'Z': return kKeyShiftTab;
    case '~': break;
    default: return std::nullopt;
  }
  int number = 0;
  for (const char ch : parameters) {
    if (ch == ';') break;  // modifiers follow; Shift- or Ctrl-PgDn is still PgDn
    if (ch < '0' || ch > '9' || number > 99) return std::nullopt;
    number = number * 10 + (ch - '0');
  }
  switch (number) {
    case 1: case 7: return kKeyHome;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<KeyWord>(kKeyF1 + ExtendedKey(static_cast<uint8_t>(number - 11)));
    case 17: case 18: case 19: case 20: case 21:
      return static_cast<KeyWord>(kKeyF1 + ExtendedKey(static_cast<uint8_t>(number - 12)));
    case 23: return kKeyF11;
    case 24: return kKeyF12;
    default: return std::nullopt;
  }
}

std::optional<KeyWord> FromSs3(char final) {
  switch (final) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'M': return kKeyEnter;
    case 'P': case 'Q': case 'R': case 'S':
      return static_cast<KeyWord>(kKeyF1 + ExtendedKey(static_cast<uint8_t>(final - 'P')));
    default: return std::nullopt;
  }
}

bool IsLetter(int32_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

std::vector<DecodedKey> Append(std::vector<DecodedKey> first,
                               const std::vector<DecodedKey>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

std::vector<DecodedKey> KeyDecoder::Feed(TerminalInput input, int64_t now_ms) {
  now_ = now_ms;
  std::vector<DecodedKey> overdue;
  if (waiting() && now_ms - pending_since_ >= kPairPauseMs) overdue = EndPending();
  return Append(std::move(overdue), FeedAt(input));
}

std::vector<DecodedKey> KeyDecoder::FeedAt(TerminalInput input) {
  if (!pending_.empty()) return FeedEscaped(input);
  if (!input.is_key_code && input.value == kEsc) {
    pending_.assign(1, kEsc);
    pending_since_ = now_;
    return {};
  }
  return Single(input);
}

std::vector<DecodedKey> KeyDecoder::Mouse(int button, bool press, int column, int row) {
  if (column < 1 || row < 1) return {};
  const MouseAt at{column, row};
  if ((button & kWheel) != 0) {
    if (!press || (button & kMotion) != 0) return {};
    return {DecodedKey{(button & 1) != 0 ? kKeyWheelDown : kKeyWheelUp, at}};
  }
  // The left button's press is the click; releases, motion and the other buttons say
  // nothing to us.
  if (!press || (button & (kMotion | kButtonMask)) != 0) return {};
  const bool twice = press_can_double_ && at == last_press_ &&
                     now_ - last_press_time_ <= kDoubleClickMs;
  last_press_ = at;
  last_press_time_ = now_;
  press_can_double_ = !twice;  // a third press starts a new pair
  return {DecodedKey{twice ? kKeyMouseDoubleClick : kKeyMouseClick, at}};
}

std::vector<DecodedKey> KeyDecoder::FeedEscaped(TerminalInput input) {
  const bool is_char = !input.is_key_code && input.value >= 0 && input.value < 0x80;
  const char ch = is_char ? static_cast<char>(input.value) : '\0';

  if (pending_.size() == 1) {
    if (is_char && (ch == '[' || ch == 'O')) {
      pending_ += ch;  // the start of a cursor key sequence (or Alt-O, if nothing follows)
      return {};
    }
    if (is_char && ch == kEsc) {
      pending_since_ = now_;
      return Keys(kKeyEsc);  // the first was a lone ESC; this one waits
    }
    pending_.clear();
    if (is_char && IsLetter(ch)) return Keys(AltKey(ch));
    // Nobody types ESC and another key within the delay: this is the terminal's Alt
    // (meta) form of that key. A function key stays itself; Alt with any other
    // character has no PC key word.
    if (input.is_key_code) return Single(input);
    return {};
  }

  if (pending_[1] == 'O') {
    pending_.clear();
    if (is_char && IsLetter(ch)) {
      return Keys(FromSs3(ch));
    }
    return Append(Keys(AltKey('O')), FeedAt(input));
  }

  if (pending_ == "\x1b[M") {
    // The old mouse report: three inputs, each a value plus 32, that are not keys.
    x10_.push_back(input.is_key_code ? 0 : input.value - 32);
    if (x10_.size() < 3) return {};
    const std::vector<int32_t> report = std::exchange(x10_, {});
    pending_.clear();
    const bool release = (report[0] & (kWheel | kButtonMask)) == kButtonRelease;
    return Mouse(report[0], !release, report[1], report[2]);
  }

  // ESC [ parameter and intermediate bytes, then a final byte
  if (is_char && ch >= 0x20 && ch <= 0x3F && pending_.size() < kMaxSequence) {
    pending_ += ch;
    return {};
  }
  const std::string parameters = pending_.substr(2);
  if (is_char && ch == 'M' && parameters.empty()) {
    pending_ += ch;
    return {};
  }
  pending_.clear();
  if (is_char && ch >= 0x40 && ch <= 0x7E) {
    int button = 0;
    int column = 0;
    int row = 0;
    if ((ch == 'M' || ch == 'm') && ParseSgrMouse(parameters, button, column, row)) {
      return Mouse(button, ch == 'M', column, row);
    }
    return Keys(FromCsi(parameters, ch));
  }
  // Not a key sequence after all: drop what was gathered rather than guess (an ESC
  // here would quit the editor), and take this input afresh.
  return FeedAt(input);
}

std::vector<DecodedKey> KeyDecoder::EndPending() {
  const std::string sequence = std::exchange(pending_, {});
  x10_.clear();
  if (sequence.size() == 1) return Keys(kKeyEsc);
  if (sequence == "\x1bO") return Keys(AltKey('O'));
  // A cursor key sequence or mouse report cut short (a slow link): a lost key is safer
  // than an Esc.
  return {};
}

std::vector<DecodedKey> KeyDecoder::Expire(int64_t now_ms) {
  now_ = now_ms;
  if (!waiting() || now_ms - pending_since_ < kPairPauseMs) return {};
  return EndPending();
}

int64_t KeyDecoder::WaitLeft(int64_t now_ms) const {
  if (!waiting()) return 0;
  return std::max<int64_t>(0, pending_since_ + kPairPauseMs - now_ms);
}

}  // namespace talvorn
