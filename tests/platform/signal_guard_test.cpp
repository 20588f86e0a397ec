#include "platform/signal_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace talvorn {
namespace {

// What a child process that runs `body` ends with: its exit code, or -signal when a
// signal ended it (so that a guard that lets one through fails the test, not the suite).
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(SignalGuardTest, HeldSignalsWaitAndOneIsReportedWithoutActing) {
  // Both are taken when let go: neither ends the child.
  EXPECT_EQ(InChild([] {
              SignalGuard guard;
              ::raise(SIGINT);
              ::raise(SIGTERM);
              return guard.Release();
            }),
            SIGTERM);
  EXPECT_EQ(InChild([] {
              int arrived = 0;
              {
                SignalGuard guard;
                ::raise(SIGHUP);
                arrived = guard.Release();
                if (guard.Release() != arrived || guard.held()) return 2;
              }
              return arrived;
            }),
            SIGHUP);
}

TEST(SignalGuardTest, OnceLetGoASignalActsAsBefore) {
  EXPECT_EQ(InChild([] {
              { SignalGuard guard; }
              ::raise(SIGTERM);
              return 0;
            }),
            -SIGTERM);
  EXPECT_EQ(InChild([] {
              SignalGuard guard;
              return guard.Release();
            }),
            0);
}

}  // namespace
}  // namespace talvorn
