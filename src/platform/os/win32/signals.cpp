// Holding the console's events that end a run, on Windows: Ctrl+C and Ctrl+Break as
// SIGINT, closing the console as SIGHUP, logging off and shutting down as SIGTERM (the
// numbers a Linux run ends with). Windows has no per-thread mask: while any guard
// holds, the handler notes the event, and it waits out a close, which Windows ends the
// process after, until the guard lets go.
#include <atomic>
#include <string>
#include <thread>

#include "platform/os/win32/win32.h"

namespace talvorn::os {
namespace {

constexpr int kHangUp = 1;
constexpr int kInterrupt = 2;
constexpr int kTerminate = 15;
constexpr int kEndingSignals[] = {kHangUp, kTerminate, kInterrupt};

// The console calls the handler on a thread of its own, which reaches only these.
struct Events {
  std::atomic<int> holders{0};
  std::atomic<unsigned> arrived{0};  // bit n: signal n
};

Events& TheEvents() {
  static Events events;
  return events;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  Events& events = TheEvents();
  if (events.holders.load() == 0) return FALSE;
  int signo = kInterrupt;
  if (event == CTRL_CLOSE_EVENT) signo = kHangUp;
  if (event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) signo = kTerminate;
  events.arrived.fetch_or(1u << signo);
  if (signo == kInterrupt) return TRUE;
  while (events.holders.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return TRUE;
}

}  // namespace

void HoldEndingSignals(bool hold) {
  Events& events = TheEvents();
  if (hold) {
    if (events.holders.fetch_add(1) == 0) ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  } else if (events.holders.load() > 0 && events.holders.fetch_sub(1) == 1) {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  }
}

int TakeArrivedEndingSignal() {
  Events& events = TheEvents();
  for (const int signo : kEndingSignals) {
    const unsigned bit = 1u << signo;
    if ((events.arrived.fetch_and(~bit) & bit) != 0) return signo;
  }
  return 0;
}

// Linux's words, so that a report reads the same on both.
std::string SignalName(int signo) {
  switch (signo) {
    case kHangUp: return "Hangup";
    case kInterrupt: return "Interrupt";
    case kTerminate: return "Terminated";
    default: return "Signal " + std::to_string(signo);
  }
}

// No signal reaches a thread on Windows.
void WithAllSignalsHeld(const std::function<void()>& start) { start(); }

}  // namespace talvorn::os
