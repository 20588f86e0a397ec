// The terminal console on a pseudo-terminal of its own, in a child process: key
// sequences through curses, held signals, a terminal that goes away, and what is left
// on the terminal afterwards.
#include "screen/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/failure.h"

namespace talvorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

// A child process whose body runs on a new 80x25 pseudo-terminal, as the program runs on
// the user's terminal. The body's result is the child's exit code; it talks to the test
// through two pipes, a line at a time.
class PtyChild {
 public:
  using Body = std::function<int(int to_test, int from_test)>;

  explicit PtyChild(const Body& body) {
    int to_test[2];
    int from_test[2];
    if (::pipe(to_test) != 0 || ::pipe(from_test) != 0) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::close(to_test[0]);
      ::close(from_test[1]);
      ::setenv("TERM", "xterm", 1);
      int code = 99;
      try {
        code = body(to_test[1], from_test[0]);
      } catch (...) {
        code = 98;
      }
      ::_exit(code);
    }
    ::close(to_test[1]);
    ::close(from_test[0]);
    from_child_ = to_test[0];
    to_child_ = from_test[1];
  }

  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, from_child_, to_child_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }

  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Tell(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(to_child_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The terminal goes away, as when the user's connection drops.
  void CloseTerminal() {
    ::close(master_);
    master_ = -1;
  }

  // The next line from the body; empty after the timeout or when the body has ended.
  std::string Listen() {
    std::string line;
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      pollfd fds[2] = {{from_child_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (::poll(fds, master_ >= 0 ? 2 : 1, 50) <= 0) continue;
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) DrainTerminal();
      if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
        char ch;
        if (::read(from_child_, &ch, 1) != 1) return line;
        if (ch == '\n') return line;
        line += ch;
      }
    }
    return line;
  }

  // The child's exit code; -1 when it had to be killed after the timeout.
  int Wait() {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (master_ >= 0) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) DrainTerminal();
      } else {
        ::usleep(20000);
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        while (master_ >= 0 && DrainTerminal()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
      }
    }
    return -1;
  }

 private:
  // Reads what the child wrote on its terminal, so it never blocks on a full buffer.
  bool DrainTerminal() {
    char chunk[4096];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int master_ = -1;
  int from_child_ = -1;
  int to_child_ = -1;
  std::string output_;
};

void Say(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) std::abort();
}

std::string Hear(int fd) {
  std::string line;
  char ch;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

void Put(VideoBuffer& buffer, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    buffer.At(static_cast<int>(i) + 1, row).ch = static_cast<uint8_t>(text[i]);
  }
}

TEST(TerminalConsole, TerminalKeySequencesArriveAsPcKeys) {
  PtyChild child([](int to_test, int) {
    TerminalConsole console;
    VideoBuffer buffer;
    console.Present(buffer, true);
    Say(to_test, "READY");
    std::string keys;
    for (int i = 0; i < 7; ++i) {
      const std::optional<KeyWord> key = console.ReadKey(buffer);
      if (!key) return 1;
      char word[8];
      std::snprintf(word, sizeof word, "%04X ", static_cast<unsigned>(*key));
      keys += word;
    }
    Say(to_test, keys);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Listen(), "READY");
  // Alt-D, PgDn, Up (application mode), Enter, Ctrl-C (a key: the terminal is raw), F10,
  // and a lone ESC.
  child.Type("\x1b" "d" "\x1b[6~" "\x1bOA" "\r" "\x03" "\x1b[21~" "\x1b");
  EXPECT_EQ(child.Listen(), "2000 5100 4800 000D 0003 4400 001B ");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalConsole, HeldSignalEndsTheRunAtTheNextKeyWaitAfterRelease) {
  PtyChild child([](int to_test, int) {
    TerminalConsole console;
    VideoBuffer buffer;
    console.HoldSignals(true);
    ::raise(SIGTERM);
    Put(buffer, 1, "working");
    console.Present(buffer, true);   // processing goes on while held
    console.Present(buffer, false);
    console.HoldSignals(false);
    Say(to_test, "READY");
    try {
      (void)console.ReadKey(buffer);
    } catch (const ProgramExit& end) {
      return end.exit_code == 128 + SIGTERM ? 0 : 4;
    }
    return 3;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Listen(), "READY");
  child.Type("x");  // had the signal been lost, this key would end the wait instead
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalConsole, EndOfInputIsNoKeyNeverALoop) {
  PtyChild child([](int to_test, int) {
    ::signal(SIGHUP, SIG_IGN);  // only the end of input tells that the terminal is gone
    TerminalConsole console;
    VideoBuffer buffer;
    Say(to_test, "READY");
    if (console.ReadKey(buffer)) return 5;
    if (console.ReadKey(buffer)) return 6;
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Listen(), "READY");
  child.CloseTerminal();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalConsole, WorkGoesOnWhileHeldWhenTheTerminalHasGone) {
  PtyChild child([](int to_test, int from_test) {
    TerminalConsole console;
    VideoBuffer buffer;
    console.HoldSignals(true);
    Say(to_test, "READY");
    if (Hear(from_test) != "GONE") return 8;
    for (int i = 0; i < 300; ++i) {
      Put(buffer, 1 + i % 25, "record " + std::to_string(i));
      console.Present(buffer, i % 10 == 0);  // write errors are ignored
    }
    console.Pause(1);
    console.HoldSignals(false);
    try {
      (void)console.ReadKey(buffer);
    } catch (const ProgramExit& end) {
      return end.exit_code == 128 + SIGHUP ? 0 : 6;
    }
    return 7;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Listen(), "READY");
  child.CloseTerminal();
  child.Tell("GONE");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(TerminalConsole, LastScreenAndStderrAppearOnlyAfterTheTerminalIsGivenBack) {
  PtyChild child([](int to_test, int) {
    {
      TerminalConsole console;
      VideoBuffer buffer;
      Put(buffer, 1, "Hello \x01");
      Put(buffer, 3, "Bye");
      console.Present(buffer, true);
      std::fputs("complaint on stderr\n", stderr);
      std::fflush(stderr);
      Say(to_test, "DRAWN");
    }
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Listen(), "DRAWN");
  EXPECT_EQ(child.Wait(), 0);
  const std::string& output = child.output();
  const size_t back = output.rfind("\x1b[?1049l");  // xterm's leave-alternate-screen
  ASSERT_NE(back, std::string::npos);
  const std::string after = output.substr(back);
  EXPECT_NE(after.find("Hello \u263A\r\n\r\nBye\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("complaint on stderr"), std::string::npos) << after;
  EXPECT_EQ(output.substr(0, back).find("complaint"), std::string::npos);
}

}  // namespace
}  // namespace talvorn
