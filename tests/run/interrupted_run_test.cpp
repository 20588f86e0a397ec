// A run killed at each of its file operations, in a process of its own (interrupted_run)
// ended there with nothing unwound: the board, copied to a new directory, comes back at
// the next start as it was before the run, or, once the run had committed, as the
// completed run left it. It needs no screen and no fork, so that it runs on Windows too;
// there some points are also a power failure as Windows meets it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/os/os.h"
#include "run/journal/recovery.h"
#include "sample_board.h"
#include "support/board_snapshot.h"
#include "support/crash_board.h"
#include "support/interrupted_run.h"
#include "support/test_files.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::BoardFiles;

const std::string kWildcat = "C:\\WC30\\";

void MakeBoard(const fs::path& root) { testing::PlantLeftovers(sample::MakeSampleBoard(root, testing::CrashBoard())); }

// Every file and directory under `from`, copied into the existing directory `to` (the
// Windows library's recursive copy refuses a target that exists).
void CopyTree(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      fs::copy_file(entry.path(), target);
    }
  }
}

// The program's exit code; -1 when it could not be started or did not exit. What it
// writes goes to `output`, not to the test's own output: nothing it starts in turn holds
// that open after the test (a test runner waits for it).
int RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& output) {
#ifdef _WIN32
  std::wstring command = L"\"" + program.wstring() + L"\"";
  for (const std::string& arg : args) command += L" \"" + fs::path(arg).wstring() + L"\"";
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  const HANDLE out = ::CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const bool started = out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE &&
                       ::CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  if (!started) return -1;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool known = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return known ? static_cast<int>(code) : -1;
#else
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#endif
}

fs::path Runner() {
  const std::optional<fs::path> self = os::RunningProgram();
  return self ? testing::InterruptedRunBeside(*self) : fs::path();
}

using testing::Committed;

// The next start's put-back, as the program's first act on the board.
void NextStart(const fs::path& root) {
  DosFiles files;
  files.drives().Map('C', root);
  files.SetBoard(kWildcat, {});
  try {
    const StartRecovery recovery = FinishUnfinishedJournals(files, kWildcat);
    EXPECT_TRUE(recovery.untrusted.empty());
    EXPECT_EQ(recovery.blocked, std::vector<std::string>{});
    if (recovery.restoration) {
      EXPECT_EQ(recovery.restoration->left, std::vector<std::string>{});
    }
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "putting back failed: " << failure.what();
  }
}

// The operations of a whole run, as interrupted_run lists them: each one's word and name.
std::vector<std::pair<std::string, std::string>> ReadOperations(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> operations;
  std::istringstream lines(testing::ReadText(file));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    const size_t second = line.find('\t', tab + 1);
    operations.emplace_back(line.substr(0, tab), line.substr(tab + 1, second - tab - 1));
  }
  return operations;
}

// Shards of the points, so that each stays within a test's time under Wine and ctest can
// run them side by side.
constexpr int kShards = 4;
// What a power failure takes is modelled here for Windows; the end-to-end crash test
// models it for Linux.
#ifdef _WIN32
constexpr bool kPowerFailures = true;
#else
constexpr bool kPowerFailures = false;
#endif
using testing::RunLoss;
class KilledRun : public ::testing::TestWithParam<int> {};

TEST_P(KilledRun, AtEachFileOperationIsPutBackAtTheNextStart) {
  const int shard = GetParam();
  const fs::path runner = Runner();
  ASSERT_TRUE(fs::exists(runner)) << runner;
  testing::TempDir pristine;
  MakeBoard(pristine.path());
  const BoardFiles before = testing::SnapshotBoardOnly(pristine.path());
  const auto board_copy = [&](const fs::path& to) { CopyTree(pristine.path(), to); };

  testing::TempDir whole;
  testing::TempDir listing;
  board_copy(whole.path());
  const fs::path calls = listing.path() / "calls.txt";
  const fs::path said = listing.path() / "said.txt";
  ASSERT_EQ(RunProgram(runner, {whole.path().string(), "-1", "kill", calls.string()}, said), testing::kRunCompleted)
      << testing::ReadText(said);
  const auto operations = ReadOperations(calls);
  const BoardFiles complete = testing::SnapshotBoardOnly(whole.path());
  ASSERT_FALSE(testing::ChangedFiles(before, complete).empty()) << operations.size();
  const int count = static_cast<int>(operations.size());
  ASSERT_GT(count, 50);
  // Every kind of change lies among the points: the journal's lines, files made, renamed
  // (an erased file goes aside), and directories flushed.
  std::set<std::string> kinds;
  for (const auto& [word, name] : operations) kinds.insert(word);
  for (const char* kind : {"append-text", "create-records", "create-text", "rename", "sync-directory"}) {
    EXPECT_TRUE(kinds.contains(kind)) << kind;
  }

  // The commit's line is the journal's last.
  int commit_at = count;
  for (int i = 0; i < count; ++i) {
    const auto& [word, name] = operations[static_cast<size_t>(i)];
    if (word == "append-text" && name.find("TALVORN.JN") != std::string::npos) commit_at = i;
  }
  ASSERT_LT(commit_at, count);

  int rolled_back = 0;
  int lost_data = 0;
  for (int crash_at = shard; crash_at <= count; crash_at += kShards) {
    for (const RunLoss loss : {RunLoss::kNothing, RunLoss::kNames, RunLoss::kNamesAndData}) {
      if (loss != RunLoss::kNothing && !kPowerFailures) continue;
      // Two points in five are also a power failure, one after the files' data was written
      // back and one before (every shard meets both); from the commit on, every point
      // loses the data (there are few, and all the run said it had done hangs on what was
      // flushed).
      const bool sampled = crash_at % 5 == (loss == RunLoss::kNames ? 0 : 1) ||
                           (loss == RunLoss::kNamesAndData && crash_at >= commit_at);
      if (loss != RunLoss::kNothing && !sampled) continue;
      const std::string how(testing::kLossWords[static_cast<int>(loss)]);
      SCOPED_TRACE(how + " before operation " + std::to_string(crash_at) +
                   (crash_at < count ? " (" + operations[static_cast<size_t>(crash_at)].first + " " +
                                           operations[static_cast<size_t>(crash_at)].second + ")"
                                     : " (none: the run completed)"));
      testing::TempDir dir;
      board_copy(dir.path());
      const int code = RunProgram(runner, {dir.path().string(), std::to_string(crash_at), how}, said);
      if (code == testing::kRunLostData) ++lost_data;
      const bool completed = crash_at == count && loss == RunLoss::kNothing;
      if (completed) {
        ASSERT_EQ(code, testing::kRunCompleted) << testing::ReadText(said);
      } else {
        ASSERT_TRUE(code == testing::kRunKilled || code == testing::kRunLostData) << code << testing::ReadText(said);
      }
      const bool committed = Committed(dir.path() / "WC30");
      // The board as a restore from a backup brings it back: every file under a new
      // identity.
      testing::TempDir moved;
      CopyTree(dir.path(), moved.path());
      NextStart(moved.path());
      const BoardFiles after = testing::SnapshotBoardOnly(moved.path());
      if (committed || completed) {
        EXPECT_EQ(testing::ChangedFiles(complete, after), std::vector<std::string>{});
      } else {
        EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
        ++rolled_back;
      }
      if (HasFailure()) return;
    }
  }
  // The commit is among the last operations: most points come before it.
  EXPECT_GT(rolled_back, 10);
  // The run's new files are flushed before they take a name the board reads; a power
  // failure still takes those not yet renamed.
  if (kPowerFailures) {
    EXPECT_GT(lost_data, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledRun, ::testing::Range(0, kShards));

}  // namespace
}  // namespace talvorn
