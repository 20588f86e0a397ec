#include "platform/signal_guard.h"

#include "platform/os/os.h"

namespace talvorn {

std::string SignalName(int signo) { return os::SignalName(signo); }

SignalGuard::SignalGuard() { os::HoldEndingSignals(true); }

SignalGuard::~SignalGuard() { Release(); }

int SignalGuard::Release() {
  if (!held_) return arrived_;
  // Every one that came is taken before they are let go: none acts behind the caller.
  for (int signo = os::TakeArrivedEndingSignal(); signo != 0; signo = os::TakeArrivedEndingSignal()) {
    if (arrived_ == 0) arrived_ = signo;
  }
  os::HoldEndingSignals(false);
  held_ = false;
  return arrived_;
}

}  // namespace talvorn
