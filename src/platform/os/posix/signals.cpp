// Holding the signals that end a run, on POSIX systems: blocked for the thread, so that
// one that arrives waits in the kernel until it is taken.
#include <signal.h>
#include <string.h>
#include <time.h>

#include <string>

#include "platform/os/os.h"

namespace talvorn::os {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : kEndingSignals) sigaddset(&set, signo);
  return set;
}

}  // namespace

void HoldEndingSignals(bool hold) {
  const sigset_t set = EndingSignals();
  ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

int TakeArrivedEndingSignal() {
  sigset_t waiting;
  sigemptyset(&waiting);
  if (::sigpending(&waiting) != 0) return 0;
  for (const int signo : kEndingSignals) {
    if (sigismember(&waiting, signo) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signo);
    const timespec now{0, 0};
    if (::sigtimedwait(&one, nullptr, &now) == signo) return signo;
  }
  return 0;
}

std::string SignalName(int signo) {
  const char* name = ::strsignal(signo);
  return name != nullptr ? name : "Signal " + std::to_string(signo);
}

void WithAllSignalsHeld(const std::function<void()>& start) {
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &kept);
  try {
    start();
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

}  // namespace talvorn::os
