/*
 * Runs tmux requests as child processes and builds on them a scripted terminal session and, on top
 * of that, a run of the program on a sample board. Requests pass through Tmux, which adds the
 * session's private socket name and hands the words to RunCommand; answers come back as captured
 * text. Waiting is done by polling: WaitFor rereads the pane until a text shows, and WaitForExit
 * looks for the line the wrapping shell prints after the program. Start creates the session, so
 * session() and WaitForExit may be used only after it.
 */
#include "tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvorn::testing {
namespace {

struct CommandResult {
  int status = -1;  // exit code, or -1 when the command could not run or was killed
  std::string output;
};

// Runs a command without a shell; stdout and stderr are gathered together. tmux gets
// a UTF-8 locale (it shows other characters as "_") and no link to any outer tmux.
CommandResult RunCommand(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("TMUX");
    // execvp wants a null-terminated array of mutable pointers. The strings themselves stay in
    // argv, which lives until exec replaces the process image.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent has just closed its own write end; while that stayed open, the read loop below
  // would never see the end of the output.
  CommandResult result;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(chunk, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  // Waiting comes after draining. A child that writes more than the pipe holds would block, and
  // waiting for it first would hang both sides.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A command that cannot be executed ends with 127 in the child, so a missing tmux shows up as
  // 127 here and not as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The process id keeps test programs running side by side apart, and the counter keeps sessions
// within one program apart.
std::string UniqueSocketName() {
  static std::atomic<int> counter{0};
  return "talvorn-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::vector<std::string> SplitRows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    // A row of nothing but blanks becomes an empty string and is still kept, so an index into the
    // result remains a screen row. "ab  " has its last non-blank at 1 and is cut to length 2.
    const size_t end = row.find_last_not_of(' ');
    row.resize(end == std::string::npos ? 0 : end + 1);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

bool TmuxAvailable() { return RunCommand({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(const std::string& script, const Options& options)
    : socket_(UniqueSocketName()) {
  std::vector<std::string> arguments = {
      "new-session", "-d", "-s", "talvorn", "-x", std::to_string(options.columns),
      "-y", std::to_string(options.rows)};
  if (!options.directory.empty()) {
    arguments.push_back("-c");
    arguments.push_back(options.directory.string());
  }
  for (const auto& [name, value] : options.env) {
    arguments.push_back("-e");
    arguments.push_back(name + "=" + value);
  }
  // The script travels as one argument after sh -c, so its quotes and newlines reach that shell
  // unchanged.
  arguments.insert(arguments.end(), {"/bin/sh", "-c", script});
  Tmux(arguments);
  alive_ = true;
  socket_path_ = Tmux({"display-message", "-p", "#{socket_path}"});
  while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

TmuxSession::~TmuxSession() { Kill(); }

std::string TmuxSession::Tmux(std::vector<std::string> arguments, bool check) const {
  // -L selects this session's own server, and -f /dev/null keeps the user's tmux configuration
  // from changing sizes or keys.
  arguments.insert(arguments.begin(), {"tmux", "-u", "-f", "/dev/null", "-L", socket_});
  const CommandResult result = RunCommand(arguments);
  if (check && result.status != 0) {
    std::string command;
    for (const std::string& arg : arguments) command += arg + " ";
    throw std::runtime_error(command + "failed: " + result.output);
  }
  return result.output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "talvorn"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxSession::SendText(const std::string& text) {
  // With -l tmux does not look up key names: "Enter" is typed as five letters here, but is the
  // Enter key in SendKeys.
  Tmux({"send-keys", "-t", "talvorn", "-l", text});
}

bool TmuxSession::MouseReporting() const {
  return Tmux({"display-message", "-p", "-t", "talvorn", "#{mouse_sgr_flag}"}).starts_with("1");
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "talvorn", "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

void TmuxSession::Kill() {
  // A test may end the terminal itself and the destructor then calls this again; the second call
  // does nothing.
  if (!alive_) return;
  // Unchecked, because the server may already have ended by itself and the destructor must not
  // throw.
  Tmux({"kill-server"}, false);
  alive_ = false;
  // The server leaves its socket file behind.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

std::vector<std::string> TmuxSession::Rows() const {
  return SplitRows(Tmux({"capture-pane", "-p", "-t", "talvorn"}));
}

std::string TmuxSession::Text() const {
  std::string text;
  for (const std::string& row : Rows()) text += row + "\n";
  return text;
}

std::string TmuxSession::TextWithEscapes() const {
  return Tmux({"capture-pane", "-p", "-e", "-t", "talvorn"});
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Stored before the search, so last_text() shows the same pane the verdict was based on,
    // whether the text was found or not.
    last_text_ = Text();
    if (last_text_.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// dir_ is declared before board_, so the temporary directory exists by the time the board is made
// in it.
TalvornRun::TalvornRun(const sample::BoardDescription& layout, TmuxSession::Options options)
    : board_(sample::MakeSampleBoard(dir_.path(), layout)), options_(std::move(options)) {
  std::filesystem::create_symlink(TALVORN_BINARY, board_.program_dir / "talvorn");
  options_.directory = board_.root;
}

void TalvornRun::WriteConfiguration(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteText(board_.program_dir / "TALVORN.CFG", text);
}

void TalvornRun::Start(const std::string& prefix, const std::string& setup) {
  // The inner shell writes its own process id and then execs, so the program takes over that id as
  // long as the prefix execs too, as env does. The command sits between single quotes, which is
  // why prefix and setup may not contain one.
  const std::string script =
      "before=$(stty -g)\n"
      "sh -c 'echo $$ > talvorn.pid; " + setup + " exec " + prefix + " ./TALVORN/talvorn'\n"
      "echo EXIT=$?\n"
      "if [ \"$before\" = \"$(stty -g)\" ]; then echo TTY=RESTORED; else echo TTY=CHANGED; fi\n"
      "export PS1='ready> '\n"
      "exec sh -i\n";
  session_ = std::make_unique<TmuxSession>(script, options_);
}

pid_t TalvornRun::Pid() const {
  const std::filesystem::path pid_file = board_.root / "talvorn.pid";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in(pid_file);
    // The file can exist before its number has been written; the extraction then fails and the
    // loop tries again.
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int TalvornRun::WaitForExit() const {
  if (!session_->WaitFor("EXIT=")) return -1;
  std::smatch match;
  const std::string text = session_->last_text();
  if (!std::regex_search(text, match, std::regex("EXIT=([0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

bool ProcessGone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  // The process name stands in parentheses and may itself hold blanks or parentheses, so the last
  // ")" is taken. In "12 (a) b) Z 1" the state letter is two places after it.
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.substr(name_end + 2, 1) == "Z";
}

}  // namespace talvorn::testing
