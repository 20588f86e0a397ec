#pragma once
// The terminal console's signal handlers, its only ones, since a handler can reach
// nothing but globals: the signal waiting to end the run, a resize to pick up, and what
// a fatal signal needs to give the terminal back without help from curses.
#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>

namespace talvorn {

struct FatalReset {
  volatile sig_atomic_t armed = 0;
  int tty_in = -1;
  int tty_out = -1;
  termios shell_mode{};
  std::array<char, 256> sequence{};  // attributes off, cursor on, keypad off, main screen
  size_t sequence_length = 0;
  volatile sig_atomic_t mouse_on = 0;
  int saved_stderr = -1;
  int stderr_buffer = -1;
};
FatalReset& TerminalReset();

// Mouse reports of presses and releases (1000) in the SGR form (1006), which carries any
// column and tells a release from a press.
inline constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

// SIGHUP, SIGTERM and SIGINT noted for the next key wait (one the caller ignores, as
// under nohup, stays ignored), resizes noted, broken pipes ignored; until let go.
void CatchTerminalSignals();
void LetGoOfTerminalSignals();
// A crash gives the terminal back as TerminalReset says, then takes its course.
void CatchFatalSignals();
void LetGoOfFatalSignals();
// The ending signal noted, taken; 0 for none.
int TakePendingSignal();
// As if `signo` arrived now, unless one is noted already.
void NotePendingSignal(int signo);
bool TakeResize();

void WriteAll(int fd, const char* data, size_t length);
// Copies what was written to stderr during the session to the real stderr. Signal-safe.
void ReplayStderr(int buffer_fd, int stderr_fd);

}  // namespace talvorn
