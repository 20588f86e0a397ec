#include "screen/key_decoder.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <optional>

#include "screen/cp437.h"

namespace talvorn {
namespace {

constexpr char kEsc = 0x1B;
// Enough for any cursor or function key sequence; a longer one is not a key.
constexpr size_t kMaxSequence = 12;

constexpr KeyWord kKeyBackspace = 0x0008;
constexpr KeyWord kKeyF1 = 0x3B00;  // F1 to F10 have consecutive scan codes
constexpr KeyWord kKeyF11 = 0x8500;
constexpr KeyWord kKeyF12 = 0x8600;
constexpr KeyWord kKeyInsert = 0x5200;
constexpr KeyWord kKeyDelete = 0x5300;
constexpr KeyWord kKeyKeypad5 = 0x4C00;
constexpr KeyWord kKeyShiftTab = 0x0F00;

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

std::vector<KeyWord> Single(TerminalInput input) {
  const std::optional<KeyWord> key =
      input.is_key_code ? FromKeyCode(input.value)
                        : FromCharacter(static_cast<char32_t>(input.value));
  if (!key) return {};
  return {*key};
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

std::vector<KeyWord> Append(std::vector<KeyWord> first, const std::vector<KeyWord>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

std::vector<KeyWord> KeyDecoder::Feed(TerminalInput input) {
  if (!pending_.empty()) return FeedEscaped(input);
  if (!input.is_key_code && input.value == kEsc) {
    pending_.assign(1, kEsc);
    return {};
  }
  return Single(input);
}

std::vector<KeyWord> KeyDecoder::FeedEscaped(TerminalInput input) {
  const bool is_char = !input.is_key_code && input.value >= 0 && input.value < 0x80;
  const char ch = is_char ? static_cast<char>(input.value) : '\0';

  if (pending_.size() == 1) {
    if (is_char && (ch == '[' || ch == 'O')) {
      pending_ += ch;  // the start of a cursor key sequence (or Alt-O, if nothing follows)
      return {};
    }
    if (is_char && ch == kEsc) return {kKeyEsc};  // the first was a lone ESC; this one waits
    pending_.clear();
    if (is_char && IsLetter(ch)) return {*AltKey(ch)};
    // Nobody types ESC and another key within the delay: this is the terminal's Alt
    // (meta) form of that key. A function key stays itself; Alt with any other
    // character has no PC key word.
    if (input.is_key_code) return Single(input);
    return {};
  }

  if (pending_[1] == 'O') {
    pending_.clear();
    if (is_char && IsLetter(ch)) {
      const std::optional<KeyWord> key = FromSs3(ch);
      return key ? std::vector<KeyWord>{*key} : std::vector<KeyWord>{};
    }
    return Append({*AltKey('O')}, Feed(input));
  }

  // ESC [ parameter and intermediate bytes, then a final byte
  if (is_char && ch >= 0x20 && ch <= 0x3F && pending_.size() < kMaxSequence) {
    pending_ += ch;
    return {};
  }
  const std::string parameters = pending_.substr(2);
  pending_.clear();
  if (is_char && ch >= 0x40 && ch <= 0x7E) {
    const std::optional<KeyWord> key = FromCsi(parameters, ch);
    return key ? std::vector<KeyWord>{*key} : std::vector<KeyWord>{};
  }
  // Not a key sequence after all: drop what was gathered rather than guess (an ESC
  // here would quit the editor), and take this input afresh.
  return Feed(input);
}

std::vector<KeyWord> KeyDecoder::Expire() {
  if (pending_.empty()) return {};
  const std::string sequence = pending_;
  pending_.clear();
  if (sequence.size() == 1) return {kKeyEsc};
  if (sequence == "\x1bO") return {*AltKey('O')};
  // A cursor key sequence cut short (a slow link): a lost key is safer than an Esc.
  return {};
}

}  // namespace talvorn
