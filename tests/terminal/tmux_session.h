#pragma once
// Drives a program in a real terminal: a detached tmux session on a private server,
// keys sent by name, the pane read back as text (with or without its colours), and the
// whole server killed when the session object goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sample_board.h"
#include "support/test_support.h"

namespace talvorn::testing {

// True when tmux can be run here; tests skip otherwise.
bool TmuxAvailable();

class TmuxSession {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    std::filesystem::path directory;                         // the command's working directory
    std::vector<std::pair<std::string, std::string>> env;  // added to the command's environment
  };

  // Starts `script` with /bin/sh -c in a new session of the given size.
  TmuxSession(const std::string& script, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name: "Escape", "Enter", "F10", "Down", "M-d" (Alt-D), "C-c", "y".
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it stands.
  void SendText(const std::string& text);
  void Resize(int columns, int rows);
  // Whether the program in the pane has asked the terminal for SGR mouse reports.
  bool MouseReporting() const;
  // Ends the terminal: the server and every pane go, as when an ssh session drops.
  void Kill();

  // The visible pane: one string per row, trailing blanks dropped.
  std::vector<std::string> Rows() const;
  std::string Text() const;  // the rows joined with "\n"
  // The pane with its SGR escape sequences (colours), rows joined with "\n".
  std::string TextWithEscapes() const;

  // Polls every 50 ms until `text` is on the pane; false after `timeout`.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The pane at the last look, for failure messages.
  const std::string& last_text() const { return last_text_; }

 private:
  std::string Tmux(std::vector<std::string> arguments, bool check = true) const;

  std::string socket_;
  std::string socket_path_;
  bool alive_ = false;
  mutable std::string last_text_;
};

// build/talvorn started on a fresh sample board, from the board's root, through a link
// in the board's TALVORN directory (so TALVORN.CFG is found beside it). The shell around
// it prints "EXIT=<code>" when it ends, then "TTY=RESTORED" or "TTY=CHANGED" (the
// terminal's settings compared with those before the run), then waits at the prompt
// "ready> " for typed commands.
class TalvornRun {
 public:
  explicit TalvornRun(const sample::BoardDescription& layout = {}, TmuxSession::Options options = {});

  // Rewrites TALVORN.CFG (lines end in CR LF). Call before Start.
  void WriteConfiguration(const std::vector<std::string>& lines);
  // `prefix`: words before the program on its command line, e.g. "env LC_ALL=C";
  // `setup`: shell commands run just before it, e.g. "trap \"\" HUP;". Neither may hold
  // a single quote.
  void Start(const std::string& prefix = "", const std::string& setup = "");

  TmuxSession& session() { return *session_; }
  const sample::SampleBoard& board() const { return board_; }
  // The program's process id (written by the shell before it starts the program).
  pid_t Pid() const;
  // Waits until the program has ended and gives its exit code; -1 on timeout.
  int WaitForExit() const;

 private:
  TempDir dir_;
  sample::SampleBoard board_;
  TmuxSession::Options options_;
  std::unique_ptr<TmuxSession> session_;
};

// Whether process `pid` has ended (a zombie counts as ended).
bool ProcessGone(pid_t pid);

}  // namespace talvorn::testing
