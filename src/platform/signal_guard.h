#pragma once
// Holds the signals that end a program (SIGHUP, SIGTERM, SIGINT, or what the system has
// for them) while a run changes the board: one that arrives meanwhile neither ends the
// program nor is lost, but waits until the guard lets go and is then reported, so that
// the caller ends or says it as it chooses. Guards do not nest.
#include <string>

namespace talvorn {

// The name a report gives an ending signal, as Linux's strsignal spells it on either
// system ("Terminated", "Hangup", "Interrupt").
std::string SignalName(int signo);

class SignalGuard {
 public:
  SignalGuard();
  ~SignalGuard();  // lets go as Release does
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Lets the signals go; which arrived while held (SIGHUP before SIGTERM before SIGINT
  // when several did; each taken, so that none acts), 0 for none. Later calls give the
  // same.
  int Release();
  bool held() const { return held_; }
  int arrived() const { return arrived_; }

 private:
  bool held_ = true;
  int arrived_ = 0;
};

}  // namespace talvorn
