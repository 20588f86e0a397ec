/*
 * Runs the 80x25 screen in a Windows console, on a screen buffer of its own that is swapped in by
 * Open and swapped out by Close. Present and the key reads copy the caller's buffer into
 * State::last, and Draw compares that with what is already shown and writes the rows that differ.
 * Input records pass through Take into a queue of keys, from which ReadOnce hands out one at a
 * time. Console events arrive on another thread and only leave a number in g_pending_signal, which
 * CheckSignals turns into a ProgramExit on the program's own thread.
 */
#include "screen/win32_console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "screen/console_takeover.h"
#include "screen/cp437.h"
#include "screen/win32_console_map.h"

namespace talvorn {

// The map's numbers are Windows' own.
static_assert(win32_vk::kBack == VK_BACK && win32_vk::kTab == VK_TAB && win32_vk::kClear == VK_CLEAR &&
              win32_vk::kReturn == VK_RETURN && win32_vk::kMenu == VK_MENU && win32_vk::kPrior == VK_PRIOR &&
              win32_vk::kNext == VK_NEXT && win32_vk::kEnd == VK_END && win32_vk::kHome == VK_HOME &&
              win32_vk::kLeft == VK_LEFT && win32_vk::kUp == VK_UP && win32_vk::kRight == VK_RIGHT &&
              win32_vk::kDown == VK_DOWN && win32_vk::kInsert == VK_INSERT && win32_vk::kDelete == VK_DELETE &&
              win32_vk::kF1 == VK_F1 && win32_vk::kF12 == VK_F12 && VK_F11 == VK_F1 + 10);
static_assert(win32_keys_held::kRightAlt == RIGHT_ALT_PRESSED && win32_keys_held::kLeftAlt == LEFT_ALT_PRESSED &&
              win32_keys_held::kRightCtrl == RIGHT_CTRL_PRESSED &&
              win32_keys_held::kLeftCtrl == LEFT_CTRL_PRESSED && win32_keys_held::kShift == SHIFT_PRESSED);
static_assert(win32_mouse::kLeftButton == FROM_LEFT_1ST_BUTTON_PRESSED && win32_mouse::kMoved == MOUSE_MOVED &&
              win32_mouse::kDoubleClick == DOUBLE_CLICK && win32_mouse::kWheeled == MOUSE_WHEELED &&
              win32_mouse::kHorizontalWheel == MOUSE_HWHEELED);
// The colour bits of Windows lie where a PC attribute byte has them, foreground in the low nibble
// and background in the high one.
static_assert(FOREGROUND_BLUE == 0x01 && FOREGROUND_GREEN == 0x02 && FOREGROUND_RED == 0x04 &&
              FOREGROUND_INTENSITY == 0x08 && BACKGROUND_BLUE == 0x10 && BACKGROUND_GREEN == 0x20 &&
              BACKGROUND_RED == 0x40);

namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so that a change of the system time cannot stretch or cut short a
// timed key wait.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

constexpr int kColumns = VideoBuffer::kColumns;
constexpr int kRows = VideoBuffer::kRows;
// Key waits wake this often to notice console events and a changed window.
constexpr int kPollMs = 100;
constexpr WORD kPlainAttribute = 0x07;

// Must stay plain ASCII: ShowTooSmall widens it byte by byte, without a character table.
constexpr const char* kTooSmall =
    "Talvorn needs a window of at least 80x25 characters. Please enlarge this window, "
    "or press Esc to quit.";

// The Linux signals whose exit codes the console's events end a run with.
constexpr int kHangUp = 1;
// Added to 128 for the exit code, so Ctrl-Break ends a run with 130.
constexpr int kInterrupt = 2;
constexpr int kTerminate = 15;

// The console calls its handler on a thread of its own, which can reach nothing but
// globals: the event waiting to end the run, and what a crash needs to give the console
// back.
std::atomic<int> g_pending_signal{0};

// The other fields must be set before `armed`, which tells OnCrash that they can be used. Close
// and OnCrash both clear it with an exchange, so just one of them acts on it.
struct CrashReset {
  std::atomic<bool> armed{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  HANDLE shell_screen = INVALID_HANDLE_VALUE;
};
CrashReset g_reset;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int signo = kInterrupt;
  if (event == CTRL_CLOSE_EVENT) signo = kHangUp;
  if (event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) signo = kTerminate;
  int none = 0;
  // Stores the number only while none is waiting, so the first event decides the exit code until
  // CheckSignals takes it.
  g_pending_signal.compare_exchange_strong(none, signo);
  if (signo == kInterrupt) return TRUE;
  // Windows ends the process as soon as this returns, or a few seconds later at the
  // latest: waiting here gives a run the time to finish its step or end cleanly.
  ::Sleep(INFINITE);
  return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  if (g_reset.armed.exchange(false)) {
    ::SetConsoleMode(g_reset.input, g_reset.input_mode);
    ::SetConsoleActiveScreenBuffer(g_reset.shell_screen);
  }
  // The crash then goes on as it would have without this filter, to the one set before or to the
  // system's own handling.
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// Fills lines greedily, counting the blank before a word: at width 10, "Talvorn" and "needs" would
// take 7 + 1 + 5 = 13, so "needs" starts a new line. A word longer than the width is not broken,
// so a line can come out too long and the caller has to cut it.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!lines.back().empty() && static_cast<int>(lines.back().size() + 1 + word.size()) > width) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

// The console's own handle when a standard one is redirected.
HANDLE ConsoleHandle(DWORD standard, const wchar_t* device, bool& opened) {
  HANDLE handle = ::GetStdHandle(standard);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, which is how a redirected standard handle is told
  // from a console.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) return handle;
  handle = ::CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // Tells Close which handles are ours to close; the standard ones belong to the process.
  opened = handle != INVALID_HANDLE_VALUE;
  return handle;
}

// A mouse key travels with its cell, so that mouse_at matches the key being read even when later
// clicks are already queued.
struct Queued {
  KeyWord key = 0;
  MouseAt at;
};

}  // namespace

struct Win32Console::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE shell_screen = INVALID_HANDLE_VALUE;  // the buffer the console showed before
  HANDLE screen = INVALID_HANDLE_VALUE;        // ours
  bool opened_input = false;
  bool opened_output = false;
  bool handler_set = false;
  DWORD input_mode_before = 0;
  // Says that input_mode_before holds a mode to put back; Close leaves the input mode alone
  // otherwise.
  bool input_mode_saved = false;

  VideoBuffer last;
  // Only compared with the address of the next buffer, never read through, so the caller's buffer
  // need not live on.
  const VideoBuffer* last_source = nullptr;
  uint64_t last_generation = 0;
  bool have_frame = false;
  bool dirty = false;
  // The cells as last written to the console. They count only while shown_valid is set; clearing
  // that makes the next Draw write all rows.
  std::array<Cell, kColumns * kRows> shown{};
  bool shown_valid = false;
  Clock::time_point last_draw{};

  // Right and Bottom are inclusive, hence the + 1 wherever a width or height is worked out.
  SMALL_RECT window{};
  int origin_x = 0;  // of the 80x25 screen within the window
  int origin_y = 0;
  bool too_small = false;
  bool message_shown = false;

  std::deque<Queued> keys;
  MouseAt mouse_at;
  // The buttons as of the last mouse record, needed to tell a new press or release from a button
  // that stays down.
  DWORD buttons_before = 0;
  bool mouse_on = false;
  // Set once waiting or reading fails. Keys already queued are still handed out before the reads
  // report the end.
  bool input_ended = false;
  bool held = false;
  bool cursor_visible = false;

  void Open();
  void Close();
  void SetInputMode();
  void SetCursor();
  void UpdateGeometry();
  void CheckResize();
  void CheckSignals();
  void Remember(const VideoBuffer& buffer);
  void Draw();
  void ShowTooSmall();
  void Take(const INPUT_RECORD& record);
  std::optional<KeyWord> ReadOnce(int64_t most_ms = kPollMs);
  void PrintFinalScreen() const;
};

void Win32Console::State::Open() {
  // Set up before anything else, so that an event during the takeover is noted instead of ending
  // the process with the console half changed.
  handler_set = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  input = ConsoleHandle(STD_INPUT_HANDLE, L"CONIN$", opened_input);
  shell_screen = ConsoleHandle(STD_OUTPUT_HANDLE, L"CONOUT$", opened_output);
  if (input != INVALID_HANDLE_VALUE && shell_screen != INVALID_HANDLE_VALUE) {
    screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  }
  if (screen == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &input_mode_before) ||
      !::SetConsoleActiveScreenBuffer(screen)) {
    // Close copes with a half-finished takeover: each step checks its own flag or handle, and with
    // no frame remembered no final screen is printed.
    Close();
    std::fputs("Talvorn needs a console to run in.\n", stderr);
    throw ProgramExit{1};
  }
  input_mode_saved = true;
  g_reset.input = input;
  g_reset.input_mode = input_mode_before;
  g_reset.shell_screen = shell_screen;
  // Armed last, when all that OnCrash reads is in place, and before the input mode is first
  // changed.
  g_reset.armed = true;
  g_previous_filter = ::SetUnhandledExceptionFilter(OnCrash);
  SetInputMode();
  SetCursor();
  // Needs the new screen buffer; it also blanks it and marks it for a full first draw.
  UpdateGeometry();
}

// Keys come one by one and unprocessed (Ctrl-C is a key); window changes come as events.
// The console's selection with the mouse stays as the user had it unless the mouse is
// reported.
void Win32Console::State::SetInputMode() {
  // Built from nothing rather than from the former mode, which leaves out line input, echo and the
  // processing of Ctrl-C. ENABLE_EXTENDED_FLAGS makes the quick edit bit count, so that leaving
  // that bit out really switches the selection off.
  DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  if (mouse_on) {
    mode |= ENABLE_MOUSE_INPUT;
  } else {
    mode |= input_mode_before & ENABLE_QUICK_EDIT_MODE;
  }
  ::SetConsoleMode(input, mode);
}

void Win32Console::State::SetCursor() {
  CONSOLE_CURSOR_INFO info{};
  // The cursor's height in percent of a cell. Windows wants 1 to 100 here even for a hidden
  // cursor.
  info.dwSize = 25;
  info.bVisible = cursor_visible ? TRUE : FALSE;
  ::SetConsoleCursorInfo(screen, &info);
}

void Win32Console::State::Close() {
  // The crash filter goes first, as the state it would restore is about to be restored here.
  if (g_reset.armed.exchange(false)) ::SetUnhandledExceptionFilter(g_previous_filter);
  if (input_mode_saved) ::SetConsoleMode(input, input_mode_before);
  input_mode_saved = false;
  if (screen != INVALID_HANDLE_VALUE) {
    ::SetConsoleActiveScreenBuffer(shell_screen);
    ::CloseHandle(screen);
    screen = INVALID_HANDLE_VALUE;
  }
  // Comes after the shell's buffer is shown again, so the text lands there, and before the handles
  // are closed.
  PrintFinalScreen();
  if (opened_input) ::CloseHandle(input);
  if (opened_output) ::CloseHandle(shell_screen);
  opened_input = opened_output = false;
  input = shell_screen = INVALID_HANDLE_VALUE;
  // Kept until the end, so that a Ctrl-Break during the printing above is noted and does not cut
  // it short.
  if (handler_set) ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  handler_set = false;
}

// As on Linux, the last frame's text stays readable once the console shows what it
// showed before.
void Win32Console::State::PrintFinalScreen() const {
  if (!have_frame) return;
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = last.RowText(row);
    // The length 3 is needed because the set contains a NUL, at which a plain string would end.
    // NUL and 0xFF look blank in code page 437, so they are trimmed like spaces.
    const size_t end = text.find_last_not_of(std::string_view(" \0\xFF", 3));
    text.resize(end == std::string::npos ? 0 : end + 1);
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // A console gets wide characters, which do not depend on its output code page; a redirected
  // output falls through to the UTF-8 text below.
  if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
    std::wstring wide;
    for (const std::string& row : rows) {
      for (const char ch : row) wide += static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(ch)));
      wide += L"\r\n";
    }
    DWORD written = 0;
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  for (const std::string& row : rows) {
    const std::string utf8 = Cp437ToUtf8(row);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

// Measures the window, fits the buffer to it and centres the screen. A window of 120x30 gives
// origin_x (120 - 80) / 2 = 20 and origin_y (30 - 25) / 2 = 2; one of 79x30 is too small. If the
// console cannot be asked, the former geometry stays.
void Win32Console::State::UpdateGeometry() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return;
  window = info.srWindow;
  const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
  const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
  // A buffer the size of its window: nothing to scroll to.
  if ((info.dwSize.X != width || info.dwSize.Y != height) &&
      ::SetConsoleScreenBufferSize(screen, COORD{width, height}) &&
      ::GetConsoleScreenBufferInfo(screen, &info)) {
    // Read again, since changing the buffer's size can move the window within it.
    window = info.srWindow;
  }
  const int columns = window.Right - window.Left + 1;
  const int rows = window.Bottom - window.Top + 1;
  too_small = rows < kRows || columns < kColumns;
  origin_x = too_small ? 0 : (columns - kColumns) / 2;
  origin_y = too_small ? 0 : (rows - kRows) / 2;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &done);
  ::FillConsoleOutputAttribute(screen, kPlainAttribute, cells, COORD{0, 0}, &done);
  // The buffer has just been blanked, so neither the remembered cells nor the message are on it
  // any more.
  shown_valid = false;
  message_shown = false;
  dirty = true;
}

// Not every console reports a changed window as an event.
void Win32Console::State::CheckResize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return;
  const SMALL_RECT& now = info.srWindow;
  // All four edges are compared, not just the size: drawing and mouse cells count from Left and
  // Top, so a window that merely moved within its buffer matters too.
  if (now.Left != window.Left || now.Top != window.Top || now.Right != window.Right ||
      now.Bottom != window.Bottom) {
    UpdateGeometry();
  }
}

void Win32Console::State::CheckSignals() {
  // A held event is not lost. It stays in g_pending_signal and is thrown by the first check after
  // the release.
  if (held) return;
  const int signo = g_pending_signal.exchange(0);
  if (signo != 0) throw ProgramExit{128 + signo};
}

void Win32Console::State::Remember(const VideoBuffer& buffer) {
  // The same buffer with the same write count holds the same cells, so the copy of 2000 cells and
  // a needless redraw are saved. Both must match, as two buffers can have equal counts.
  if (have_frame && last_source == &buffer && last_generation == buffer.generation()) return;
  last = buffer;
  last_source = &buffer;
  last_generation = buffer.generation();
  have_frame = true;
  dirty = true;
}

void Win32Console::State::ShowTooSmall() {
  // Draw comes here on every pass of a key wait while the window is too small; UpdateGeometry
  // clears the flag when the message has to be written anew.
  if (message_shown) return;
  const int width = std::max(1, window.Right - window.Left + 1);
  SHORT row = window.Top;
  for (const std::string& line : WrapWords(kTooSmall, width)) {
    const std::wstring wide(line.begin(), line.end());
    DWORD written = 0;
    ::WriteConsoleOutputCharacterW(screen, wide.data(), static_cast<DWORD>(std::min<size_t>(wide.size(), width)),
                                   COORD{window.Left, row++}, &written);
  }
  message_shown = true;
  shown_valid = false;
}

void Win32Console::State::Draw() {
  // Must come first, as it can change too_small and the origin, and blank the buffer.
  CheckResize();
  if (too_small) {
    // Leaves `dirty` set, so the frame is drawn as soon as the window is large enough.
    ShowTooSmall();
    return;
  }
  if (have_frame) {
    // Only the rows that changed are written; the cursor goes after the last changed
    // cell, where a terminal leaves it.
    int first_row = kRows;
    // Stays -1 when no cell differs, in which case nothing is written and the cursor does not
    // move.
    int last_row = -1;
    int last_index = -1;
    std::array<CHAR_INFO, kColumns * kRows> cells{};
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = last.At(column, row);
        const int index = (row - 1) * kColumns + column - 1;
        // Filled in before the comparison below, for unchanged cells too, because whole rows are
        // written from this array.
        CHAR_INFO& out = cells[static_cast<size_t>(index)];
        out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
        out.Attributes = ConsoleAttribute(cell.attr);
        Cell& seen = shown[static_cast<size_t>(index)];
        if (shown_valid && seen == cell) continue;
        seen = cell;
        first_row = std::min(first_row, row - 1);
        last_row = row - 1;
        // The loops run in reading order, so the last assignment leaves the last changed cell.
        last_index = index;
      }
    }
    if (last_row >= 0) {
      const SHORT left = static_cast<SHORT>(window.Left + origin_x);
      const SHORT top = static_cast<SHORT>(window.Top + origin_y);
      SMALL_RECT region{left, static_cast<SHORT>(top + first_row), static_cast<SHORT>(left + kColumns - 1),
                        static_cast<SHORT>(top + last_row)};
      // Errors (a console that has gone) are ignored; work goes on.
      ::WriteConsoleOutputW(screen, cells.data(), COORD{kColumns, kRows}, COORD{0, static_cast<SHORT>(first_row)},
                            &region);
      // A change in cell 79, the end of the first row, puts the cursor at 80, column 0 of the next
      // row. A change in the very last cell, 1999, is held there, as 2000 would be off the screen.
      const int after = std::min(last_index + 1, kColumns * kRows - 1);
      ::SetConsoleCursorPosition(screen, COORD{static_cast<SHORT>(left + after % kColumns),
                                               static_cast<SHORT>(top + after / kColumns)});
    }
    shown_valid = true;
  }
  dirty = false;
  last_draw = Clock::now();
}

// Mouse cells become cells of the 80x25 screen; the mouse outside it is dropped.
void Win32Console::State::Take(const INPUT_RECORD& record) {
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const std::optional<KeyWord> word =
        KeyOfRecord({key.bKeyDown != 0, key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar),
                     key.dwControlKeyState});
    if (!word) return;
    // Windows may fold a held key into one record: a count of 3 queues three keys, and a count of
    // 0 is taken as one.
    for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) keys.push_back({*word, {}});
  } else if (record.EventType == MOUSE_EVENT) {
    const MOUSE_EVENT_RECORD& mouse = record.Event.MouseEvent;
    const std::optional<KeyWord> word = MouseKeyOfRecord({mouse.dwButtonState, mouse.dwEventFlags}, buttons_before);
    // Updated before the record can be dropped, so that the next one is compared with the true
    // button state. The high word is masked off because wheel records carry the wheel's movement
    // there.
    buttons_before = mouse.dwButtonState & 0xFFFF;
    if (!word || too_small) return;
    // Windows counts cells from 0 within the buffer, the screen from 1: with window.Left 0 and
    // origin_x 20, X 20 becomes column 1 and X 19 becomes 0, which is dropped.
    const MouseAt at{mouse.dwMousePosition.X - window.Left - origin_x + 1,
                     mouse.dwMousePosition.Y - window.Top - origin_y + 1};
    if (at.column < 1 || at.column > kColumns || at.row < 1 || at.row > kRows) return;
    keys.push_back({*word, at});
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    UpdateGeometry();
  }
}

// Waits at most once, and not at all while keys are queued. No value means that no key came this
// time, not that the input has ended, so the callers loop and look at input_ended themselves.
std::optional<KeyWord> Win32Console::State::ReadOnce(int64_t most_ms) {
  if (keys.empty() && !input_ended) {
    // Cut to 0 to 100 ms, so a caller with a longer wait gets back to its signal and size checks
    // in between.
    const DWORD wait = static_cast<DWORD>(std::clamp<int64_t>(most_ms, 0, kPollMs));
    const DWORD ready = ::WaitForSingleObject(input, wait);
    if (ready == WAIT_OBJECT_0) {
      std::array<INPUT_RECORD, 64> records{};
      DWORD count = 0;
      if (::ReadConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &count)) {
        // One record can add several keys or none, which is why the queue is looked at again
        // below.
        for (DWORD i = 0; i < count; ++i) Take(records[i]);
      } else {
        input_ended = true;
      }
    } else if (ready == WAIT_FAILED) {
      input_ended = true;
    }
  }
  CheckResize();
  if (keys.empty()) return std::nullopt;
  const Queued key = keys.front();
  keys.pop_front();
  // Set when the key is taken, not when it arrives, so the position belongs to the last mouse key
  // taken from the queue.
  if (IsMouseKey(key.key)) mouse_at = key.at;
  return key.key;
}

Win32Console::Win32Console() : state_(std::make_unique<State>()), ended_before_shown_(TakeOverConsole(*state_)) {}

Win32Console::~Win32Console() {
  if (!ended_before_shown_) state_->Close();
}

void Win32Console::Present(const VideoBuffer& buffer, bool force) {
  State& state = *state_;
  state.CheckSignals();
  // Remembered before the throttle, so a frame skipped here is not lost: `dirty` stays set, and
  // the next Present that is due, a key read or a Pause draws it.
  state.Remember(buffer);
  if (!force && (!state.dirty || Clock::now() - state.last_draw < kFrameInterval)) return;
  state.Draw();
}

// Measured from the end of the last full Draw. The too-small message does not count as a frame.
bool Win32Console::FrameDue() { return Clock::now() - state_->last_draw >= kFrameInterval; }

std::optional<KeyWord> Win32Console::ReadKey(const VideoBuffer& buffer) {
  State& state = *state_;
  // Once is enough, as the caller cannot change the buffer on this thread while the loop below
  // waits.
  state.Remember(buffer);
  for (;;) {
    state.CheckSignals();
    // While the window is too small, Draw runs on each pass even with nothing new, to check the
    // size and to write the message again after a change.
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

std::optional<KeyWord> Win32Console::ReadKeyWithin(const VideoBuffer& buffer, int64_t milliseconds) {
  State& state = *state_;
  state.Remember(buffer);
  // A fixed point in time, so that early wakes and dropped keys do not lengthen the wait. For 250
  // ms without input, ReadOnce waits about 100, 100 and 50 ms.
  const int64_t deadline = SteadyMs() + milliseconds;
  for (;;) {
    state.CheckSignals();
    if (state.dirty || state.too_small) state.Draw();
    if (state.input_ended && state.keys.empty()) return std::nullopt;
    const int64_t left = deadline - SteadyMs();
    // A key already queued wins over the timeout, so a wait of 0 ms still returns keys that Take
    // has queued.
    if (left <= 0 && state.keys.empty()) return kKeyTimeout;
    // At least 1 ms, as the time left can be zero or less when a queued key brings the loop here.
    const std::optional<KeyWord> key = state.ReadOnce(std::max<int64_t>(left, 1));
    if (!key) continue;
    if (state.too_small && *key != kKeyEsc) continue;
    return key;
  }
}

void Win32Console::DiscardTypedAhead(const VideoBuffer& buffer) {
  State& state = *state_;
  state.CheckSignals();
  state.Remember(buffer);
  // Drawn without regard to the frame interval, so the user sees the current screen before the
  // input that counts from here on.
  state.Draw();
  ::FlushConsoleInputBuffer(state.input);
  // Records not yet read lie in the console's queue and keys already read lie here, so both have
  // to be emptied.
  state.keys.clear();
}

void Win32Console::Pause(int milliseconds) {
  // A frame held back by the throttle is shown before the sleep, or it would stay unseen for the
  // whole pause. Events are not checked here; they wait for the next Present or key read.
  if (state_->dirty) state_->Draw();
  ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0)));
}

void Win32Console::SetCursorVisible(bool visible) {
  state_->cursor_visible = visible;
  state_->SetCursor();
}

void Win32Console::HoldSignals(bool held) { state_->held = held; }

void Win32Console::SetMouseReporting(bool on) {
  if (state_->mouse_on == on) return;
  state_->mouse_on = on;
  // Applied at once, and it also gives the user's quick edit setting back when reporting goes off.
  state_->SetInputMode();
}

MouseAt Win32Console::mouse_at() const { return state_->mouse_at; }

}  // namespace talvorn
