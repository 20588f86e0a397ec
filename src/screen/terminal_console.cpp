#include "screen/terminal_console.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/signal_guard.h"
#include "screen/console_takeover.h"
#include "screen/cp437.h"
#include "screen/key_decoder.h"
#include "screen/terminal_signals.h"

namespace talvorn {
namespace {

using Clock = std::chrono::steady_clock;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

constexpr int kColumns = VideoBuffer::kColumns;
constexpr int kRows = VideoBuffer::kRows;
// How long curses waits for the rest of a key sequence it knows after ESC. The pause in
// which ESC and a letter typed by hand make Alt-letter is the key decoder's, and longer.
constexpr int kCursesEscDelayMs = 25;
// Key waits wake this often to notice signals.
constexpr int kPollMs = 100;

constexpr const char* kTooSmall =
    "Talvorn needs a terminal of at least 80x25 characters. Please enlarge this window, "
    "or press Esc to quit.";

bool LocaleIsUtf8() {
  std::string codeset = nl_langinfo(CODESET);
  for (char& ch : codeset) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return codeset == "UTF-8" || codeset == "UTF8";
}

// Only the character type follows the environment: numbers, dates and collation stay
// "C" so that nothing the program writes into a file depends on the user's locale.
bool SetUpLocale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && LocaleIsUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

// Appends a terminfo string without its padding marks ("$<5>"), which only curses'
// own output routine understands.
void AppendCapability(std::string& out, const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
}

// PC colour numbers (blue is 1, red is 4) to the terminal's (red is 1, blue is 4).
constexpr std::array<short, 8> kAnsiColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                              COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!lines.back().empty() &&
        static_cast<int>(lines.back().size() + 1 + word.size()) > width) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

}  // namespace

struct TerminalConsole::State {
  SCREEN* screen = nullptr;
  FILE* tty_in = nullptr;   // opened by us when stdin/stdout are not the terminal
  FILE* tty_out = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool utf8 = true;

  bool colour = false;
  bool bright_colours = false;  // 16 colours: bright foregrounds need no bold
  std::array<short, 16 * 8> pair_of{};  // by foreground colour and background colour
  int next_pair = 1;

  VideoBuffer last;                 // the frame last handed to us
  const VideoBuffer* last_source = nullptr;
  uint64_t last_generation = 0;
  bool have_frame = false;
  bool dirty = false;               // `last` differs from what the terminal shows
  std::array<Cell, kColumns * kRows> shown{};
  bool shown_valid = false;
  Clock::time_point last_draw{};

  int origin_x = 0;
  int origin_y = 0;
  bool too_small = false;
  bool message_shown = false;

  KeyDecoder decoder;
  std::deque<DecodedKey> keys;
  MouseAt mouse_at;  // of the mouse key word given last
  bool mouse_on = false;
  bool input_ended = false;
  bool held = false;
  std::optional<SignalGuard> guard;

  int saved_stderr = -1;
  int stderr_buffer = -1;

  void Open();
  void Close();
  void KeepStderrOffScreen();
  void ArmFatalReset();
  void UpdateGeometry();
  void CheckResize();
  void CheckSignals();
  void Remember(const VideoBuffer& buffer);
  void Draw();
  void ShowTooSmall();
  void CellLook(uint8_t attr, attr_t& attrs, short& pair);
  void SetMouse(bool on);
  void Queue(const std::vector<DecodedKey>& decoded);
  std::optional<KeyWord> ReadOnce(int64_t most_ms = kPollMs);
  bool InputHasEnded();
  void PrintFinalScreen() const;
};

void TerminalConsole::State::Open() {
  utf8 = SetUpLocale();

  // Before curses starts: it installs handlers of its own only where none is set.
  CatchTerminalSignals();

  FILE* in = stdin;
  FILE* out = stdout;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    tty_in = std::fopen("/dev/tty", "re");
    tty_out = std::fopen("/dev/tty", "we");
    in = tty_in;
    out = tty_out;
  }
  if (in == nullptr || out == nullptr) {
    Close();
    std::fputs("Talvorn needs a terminal to run in.\n", stderr);
    throw ProgramExit{1};
  }
  in_fd = ::fileno(in);
  out_fd = ::fileno(out);
  FatalReset& fatal = TerminalReset();
  fatal.tty_in = in_fd;
  fatal.tty_out = out_fd;
  ::tcgetattr(in_fd, &fatal.shell_mode);
  screen = newterm(nullptr, out, in);
  if (screen == nullptr) {
    Close();
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "Talvorn cannot work with this terminal (TERM=%s).\n", term ? term : "");
    throw ProgramExit{1};
  }

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Mouse reports come to the key decoder as they are: curses' own reading of them
  // follows the terminal description, which often names the old form.
  keyok(KEY_MOUSE, FALSE);
  set_escdelay(kCursesEscDelayMs);
  curs_set(0);
  leaveok(stdscr, TRUE);
  if (has_colors() && start_color() == OK) {
    colour = true;
    bright_colours = COLORS >= 16;
  }
  ArmFatalReset();
  KeepStderrOffScreen();
  UpdateGeometry();
}

void TerminalConsole::State::ArmFatalReset() {
  std::string reset;
  AppendCapability(reset, "sgr0");
  AppendCapability(reset, "cnorm");
  AppendCapability(reset, "rmkx");
  AppendCapability(reset, "rmcup");
  FatalReset& fatal = TerminalReset();
  if (reset.size() > fatal.sequence.size()) reset.resize(fatal.sequence.size());
  std::memcpy(fatal.sequence.data(), reset.data(), reset.size());
  fatal.sequence_length = reset.size();
  fatal.armed = 1;
  CatchFatalSignals();
}

// While curses owns the terminal anything written to stderr would tear the picture:
// keep it in a buffer and show it once the terminal is given back.
void TerminalConsole::State::KeepStderrOffScreen() {
  if (!::isatty(STDERR_FILENO)) return;
  std::fflush(stderr);
  stderr_buffer = ::memfd_create("talvorn-stderr", MFD_CLOEXEC);
  if (stderr_buffer < 0) stderr_buffer = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (stderr_buffer < 0) return;
  saved_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_stderr < 0 || ::dup2(stderr_buffer, STDERR_FILENO) < 0) {
    if (saved_stderr >= 0) ::close(saved_stderr);
    ::close(stderr_buffer);
    saved_stderr = stderr_buffer = -1;
    return;
  }
  TerminalReset().stderr_buffer = stderr_buffer;
  TerminalReset().saved_stderr = saved_stderr;
}

void TerminalConsole::State::SetMouse(bool on) {
  if (on == mouse_on || screen == nullptr) return;
  mouse_on = on;
  TerminalReset().mouse_on = on ? 1 : 0;
  // Straight to the terminal: curses has written all it holds by the time keys are read.
  if (on) {
    WriteAll(out_fd, kMouseOn, sizeof kMouseOn - 1);
  } else {
    WriteAll(out_fd, kMouseOff, sizeof kMouseOff - 1);
  }
}

void TerminalConsole::State::Close() {
  SetMouse(false);
  TerminalReset().armed = 0;
  LetGoOfFatalSignals();
  if (screen != nullptr) {
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  if (tty_in != nullptr) std::fclose(tty_in);
  if (tty_out != nullptr) std::fclose(tty_out);
  tty_in = tty_out = nullptr;
  if (saved_stderr >= 0) {
    std::fflush(stderr);
    ::dup2(saved_stderr, STDERR_FILENO);
  }
  TerminalReset().saved_stderr = TerminalReset().stderr_buffer = -1;

  PrintFinalScreen();
  if (saved_stderr >= 0) {
    ReplayStderr(stderr_buffer, STDERR_FILENO);
    ::close(saved_stderr);
    ::close(stderr_buffer);
    saved_stderr = stderr_buffer = -1;
  }
  LetGoOfTerminalSignals();
}

// The closing lines, the failure box or "Error!!!!!" must stay readable once the
// terminal is back on its main screen: print the last frame's text.
void TerminalConsole::State::PrintFinalScreen() const {
  if (!have_frame) return;
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = last.RowText(row);
    // 0x00, 0x20 and 0xFF all show as blanks.
    const size_t end = text.find_last_not_of(std::string_view(" \0\xFF", 3));
    text.resize(end == std::string::npos ? 0 : end + 1);
    rows.push_back(utf8 ? Cp437ToUtf8(text) : Cp437ToAsciiText(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const std::string& row : rows) {
    std::fwrite(row.data(), 1, row.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

void TerminalConsole::State::UpdateGeometry() {
  too_small = LINES < kRows || COLS < kColumns;
  origin_x = too_small ? 0 : (COLS - kColumns) / 2;
  origin_y = too_small ? 0 : (LINES - kRows) / 2;
  // Everything is drawn afresh: the old picture may be anywhere now.
  werase(stdscr);
  shown_valid = false;
  message_shown = false;
  dirty = true;
}

void TerminalConsole::State::CheckResize() {
  if (!TakeResize()) return;
  winsize size{};
  // resizeterm queues a KEY_RESIZE of its own: call it only for a real change.
  if (::ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  UpdateGeometry();
}

void TerminalConsole::State::CheckSignals() {
  if (held) return;
  if (const int signo = TakePendingSignal(); signo != 0) throw ProgramExit{128 + signo};
}

void TerminalConsole::State::Remember(const VideoBuffer& buffer) {
  if (have_frame && last_source == &buffer && last_generation == buffer.generation()) return;
  last = buffer;
  last_source = &buffer;
  last_generation = buffer.generation();
  have_frame = true;
  dirty = true;
}

void TerminalConsole::State::CellLook(uint8_t attr, attr_t& attrs, short& pair) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;  // the high bit is blink, which we do not show
  const bool bright = (foreground & 0x08) != 0;
  attrs = A_NORMAL;
  pair = 0;
  if (!colour) {
    if (background != 0) attrs |= A_REVERSE;
    if (bright) attrs |= A_BOLD;
    return;
  }
  short fg = kAnsiColour[foreground & 0x07];
  if (bright && bright_colours) {
    fg = static_cast<short>(fg + 8);
  } else if (bright) {
    attrs |= A_BOLD;
  }
  const short bg = kAnsiColour[background];
  short& slot = pair_of[static_cast<size_t>(fg * 8 + bg)];
  if (slot == 0 && next_pair < COLOR_PAIRS && next_pair < 256) {
    if (init_pair(static_cast<short>(next_pair), fg, bg) == OK) {
      slot = static_cast<short>(next_pair++);
    }
  }
  pair = slot;  // 0 (the terminal's default) only if the terminal has run out of pairs
}

void TerminalConsole::State::ShowTooSmall() {
  if (message_shown) return;
  werase(stdscr);
  int row = 0;
  for (const std::string& line : WrapWords(kTooSmall, COLS > 0 ? COLS : 1)) {
    mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
  }
  wnoutrefresh(stdscr);
  doupdate();
  message_shown = true;
  shown_valid = false;
}

void TerminalConsole::State::Draw() {
  CheckResize();
  if (too_small) {
    ShowTooSmall();
    return;
  }
  if (have_frame) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = last.At(column, row);
        Cell& seen = shown[static_cast<size_t>((row - 1) * kColumns + column - 1)];
        if (shown_valid && seen == cell) continue;
        seen = cell;
        attr_t attrs;
        short pair;
        CellLook(cell.attr, attrs, pair);
        const wchar_t glyph[2] = {
            utf8 ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch))
                 : static_cast<wchar_t>(Cp437ToAscii(cell.ch)),
            L'\0'};
        cchar_t drawn;
        setcchar(&drawn, glyph, attrs, pair, nullptr);
        // The bottom right cell reports an error (the cursor cannot move on) but is drawn.
        mvwadd_wch(stdscr, origin_y + row - 1, origin_x + column - 1, &drawn);
      }
    }
    shown_valid = true;
  }
  wnoutrefresh(stdscr);
  doupdate();  // write errors (a terminal that has gone) are ignored; work goes on
  dirty = false;
  last_draw = Clock::now();
}

bool TerminalConsole::State::InputHasEnded() {
  pollfd poll_fd{in_fd, POLLIN, 0};
  const int ready = ::poll(&poll_fd, 1, 0);
  if (ready < 0) return errno != EINTR;
  if ((poll_fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if ((poll_fd.revents & POLLIN) != 0) {
    // Readable, yet curses got nothing: end of file.
    int waiting = 0;
    return ::ioctl(in_fd, FIONREAD, &waiting) != 0 || waiting == 0;
  }
  return false;
}

// Mouse cells become cells of the 80x25 screen, which is centred in a larger terminal;
// the mouse outside it is dropped.
void TerminalConsole::State::Queue(const std::vector<DecodedKey>& decoded) {
  for (DecodedKey key : decoded) {
    if (IsMouseKey(key.key)) {
      if (too_small) continue;
      key.at.column -= origin_x;
      key.at.row -= origin_y;
      if (key.at.column < 1 || key.at.column > kColumns || key.at.row < 1 || key.at.row > kRows) {
        continue;
      }
    }
    keys.push_back(key);
  }
}

std::optional<KeyWord> TerminalConsole::State::ReadOnce(int64_t most_ms) {
  if (keys.empty() && !input_ended) {
    const int64_t left = decoder.waiting() ? decoder.WaitLeft(SteadyMs()) : kPollMs;
    wtimeout(stdscr, static_cast<int>(std::clamp<int64_t>(std::min(left, most_ms), 0, kPollMs)));
    wint_t input = 0;
    const int result = wget_wch(stdscr, &input);
    if (result == ERR) {
      Queue(decoder.Expire(SteadyMs()));
      if (InputHasEnded()) input_ended = true;
    } else if (result == KEY_CODE_YES && input == KEY_RESIZE) {
      UpdateGeometry();  // curses has taken the new size already
    } else {
      const TerminalInput unit = result == KEY_CODE_YES
                                     ? TerminalInput::Code(static_cast<int>(input))
                                     : TerminalInput::Char(static_cast<char32_t>(input));
      Queue(decoder.Feed(unit, SteadyMs()));
    }
  }
  CheckResize();
  if (keys.empty()) return std::nullopt;
  const DecodedKey key = keys.front();
  keys.pop_front();
  if (IsMouseKey(key.key)) mouse_at = key.at;
  return key.key;
}

TerminalConsole::TerminalConsole() : state_(std::make_unique<State>()), ended_before_shown_(TakeOverConsole(*state_)) {}

TerminalConsole::~TerminalConsole() {
  if (!ended_before_shown_) state_->Close();
}

void TerminalConsole::Present(const VideoBuffer& buffer, bool force) {
  State& state = *state_;
  state.CheckSignals();
  state.Remember(buffer);
  if (!force && (!state.dirty || Clock::now() - state.last_draw < TerminalConsole::kFrameInterval)) return;
  state.Draw();
}

bool TerminalConsole::FrameDue() { return Clock::now() - state_->last_draw >= TerminalConsole::kFrameInterval; }

std::optional<KeyWord> TerminalConsole::ReadKey(const VideoBuffer& buffer) {
  State& state = *state_;
  state.Remember(buffer);
  for (;;) {
    state.CheckSignals();
    if (state.dirty || state.too_small) state.Draw();
    if (state.input_ended && state.keys.empty()) return std::nullopt;
    const std::optional<KeyWord> key = state.ReadOnce();
    if (!key) continue;
    // While the screen does not fit, the user sees only the message: Esc is the one key
    // it offers.
    if (state.too_small && *key != kKeyEsc) continue;
    return key;
  }
}

std::optional<KeyWord> TerminalConsole::ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) {
  State& state = *state_;
  state.Remember(buffer);
  const int64_t deadline = SteadyMs() + milliseconds;
  for (;;) {
    state.CheckSignals();
    if (state.dirty || state.too_small) state.Draw();
    if (state.input_ended && state.keys.empty()) return std::nullopt;
    const int64_t left = deadline - SteadyMs();
    // A key half typed (ESC, then perhaps a letter) is waited for to its end.
    if (left <= 0 && state.keys.empty() && !state.decoder.waiting()) return kKeyTimeout;
    const std::optional<KeyWord> key = state.ReadOnce(std::max<int64_t>(left, 1));
    if (!key) continue;
    if (state.too_small && *key != kKeyEsc) continue;
    return key;
  }
}

void TerminalConsole::DiscardTypedAhead(const VideoBuffer& buffer) {
  State& state = *state_;
  state.CheckSignals();
  state.Remember(buffer);
  state.Draw();
  // What curses, the decoder and the terminal hold was all typed before this frame.
  flushinp();
  if (state.in_fd >= 0) ::tcflush(state.in_fd, TCIFLUSH);
  state.keys.clear();
  state.decoder = KeyDecoder();
}

void TerminalConsole::Pause(int milliseconds) {
  // The frame that the pause is meant to show may have been held back by the rate limit.
  if (state_->dirty) state_->Draw();
  napms(milliseconds);
}

void TerminalConsole::SetCursorVisible(bool visible) {
  curs_set(visible ? 1 : 0);
  leaveok(stdscr, visible ? FALSE : TRUE);
}

void TerminalConsole::HoldSignals(bool held) {
  if (held && !state_->guard) state_->guard.emplace();
  if (!held && state_->guard) {
    // One that came while held ends the run at the next key wait, as one that comes now.
    if (const int signo = state_->guard->Release(); signo != 0) NotePendingSignal(signo);
    state_->guard.reset();
  }
  state_->held = held;
}

void TerminalConsole::SetMouseReporting(bool on) { state_->SetMouse(on); }

MouseAt TerminalConsole::mouse_at() const { return state_->mouse_at; }

}  // namespace talvorn
