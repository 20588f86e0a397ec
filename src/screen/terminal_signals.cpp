/*
 * Signals reach the console through globals: the handlers for ending signals and resizes just set
 * a flag, which ordinary code takes later with TakePendingSignal and TakeResize. A fatal signal
 * leaves no later, so its handler works from the FatalReset that must be filled in beforehand
 * through TerminalReset. Install keeps the action it replaces and Restore puts it back, so
 * catching and letting go belong in pairs.
 */
#include "screen/terminal_signals.h"

#include <unistd.h>

#include <cerrno>

namespace talvorn {
namespace {

volatile sig_atomic_t g_pending_signal = 0;
volatile sig_atomic_t g_resized = 0;

FatalReset g_reset;

constexpr std::array<int, 3> kEndingSignals = {SIGHUP, SIGTERM, SIGINT};
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, NSIG> g_previous_actions{};
std::array<bool, NSIG> g_installed{};

// The first signal noted wins: after SIGHUP (1) a SIGTERM (15) changes nothing until
// TakePendingSignal clears the flag.
void OnEndingSignal(int signo) {
  if (g_pending_signal == 0) g_pending_signal = signo;
}

void OnResize(int) { g_resized = 1; }

// A crash must not leave the user's terminal raw and on the alternate screen: undo
// curses by hand (async-signal-safe calls only), then let the signal take its course.
void OnFatalSignal(int signo) {
  const int saved_errno = errno;
  if (g_reset.armed) {
    // Disarmed before the work starts, so a second fatal signal during it goes straight on to the
    // previous action.
    g_reset.armed = 0;
    if (g_reset.mouse_on) WriteAll(g_reset.tty_out, kMouseOff, sizeof kMouseOff - 1);
    WriteAll(g_reset.tty_out, g_reset.sequence.data(), g_reset.sequence_length);
    ::tcsetattr(g_reset.tty_in, TCSANOW, &g_reset.shell_mode);
    if (g_reset.saved_stderr >= 0) {
      ReplayStderr(g_reset.stderr_buffer, g_reset.saved_stderr);
      ::dup2(g_reset.saved_stderr, STDERR_FILENO);
    }
  }
  ::sigaction(signo, &g_previous_actions[signo], nullptr);
  // The signal is blocked while its own handler runs, so the raise below takes effect on return,
  // under the previous action just put back.
  errno = saved_errno;
  ::raise(signo);
}

void Install(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signo, &action, &g_previous_actions[signo]) == 0) g_installed[signo] = true;
}

void Restore(int signo) {
  if (!g_installed[signo]) return;
  ::sigaction(signo, &g_previous_actions[signo], nullptr);
  g_installed[signo] = false;
}

}  // namespace

FatalReset& TerminalReset() { return g_reset; }

void CatchTerminalSignals() {
  for (const int signo : kEndingSignals) {
    Install(signo, OnEndingSignal);
    // Install is what fetches the former action, so an ignored signal is caught for a moment and
    // then set back.
    if (g_installed[signo] && g_previous_actions[signo].sa_handler == SIG_IGN) Restore(signo);
  }
  Install(SIGWINCH, OnResize);
  Install(SIGPIPE, SIG_IGN);
}

void LetGoOfTerminalSignals() {
  for (const int signo : kEndingSignals) Restore(signo);
  Restore(SIGWINCH);
  Restore(SIGPIPE);
}

void CatchFatalSignals() {
  for (const int signo : kFatalSignals) Install(signo, OnFatalSignal);
}

void LetGoOfFatalSignals() {
  for (const int signo : kFatalSignals) Restore(signo);
}

int TakePendingSignal() {
  const int signo = g_pending_signal;
  g_pending_signal = 0;
  return signo;
}

void NotePendingSignal(int signo) { OnEndingSignal(signo); }

bool TakeResize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    // An interrupted write is tried again and a short one goes on where it stopped; another error
    // drops the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void ReplayStderr(int buffer_fd, int stderr_fd) {
  if (buffer_fd < 0 || stderr_fd < 0) return;
  char chunk[512];
  off_t offset = 0;
  for (;;) {
    // Reading at an explicit offset starts at the beginning wherever the writes left the file
    // position.
    const ssize_t got = ::pread(buffer_fd, chunk, sizeof chunk, offset);
    if (got <= 0) break;
    WriteAll(stderr_fd, chunk, static_cast<size_t>(got));
    offset += got;
  }
}

}  // namespace talvorn
