// The exit codes a script reads: a board another copy of Talvorn holds gives one code
// in every command, said before any terminal is taken; a signal that comes while a run
// processes leaves the code of the completed run, with a line that says so.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/batch/batch_run.h"
#include "app/exit_codes.h"
#include "platform/file_lock.h"
#include "support/fault_files.h"
#include "support/run_shell.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

using testing::Ran;

Ran RunProgram(const fs::path& dir, const fs::path& program, const std::string& arguments) {
  const std::string command =
      "cd '" + dir.string() + "' && '" + program.string() + "' " + arguments + " </dev/null 2>&1";
  return testing::RunShell(command);
}

TEST(ExitCodes, ABoardAnotherCopyHoldsGivesOneCodeInEveryCommand) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", {.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  testing::WriteText(dir.path() / "edits.txt", "delete 2\n");
  // A completed run, so that --undo has something it would undo.
  ASSERT_EQ(RunProgram(dir.path(), board.program_path, "--apply edits.txt --yes").exit_code, kExitOk);
  const testing::BoardFiles before = testing::SnapshotBoardOnly(board.root);

  FileLock::Result other = FileLock::Take(board.HostPath("C:\\WC30\\TALVORN.LCK"));
  ASSERT_TRUE(other.lock.has_value());
  const std::string holder = "process " + std::to_string(::getpid());
  // The list says it without a terminal: there is none here, and it needs none to say so.
  for (const char* command : {"", "--apply edits.txt --yes", "--apply edits.txt --dry-run", "--undo --yes", "--check"}) {
    SCOPED_TRACE(command);
    const Ran ran = RunProgram(dir.path(), board.program_path, command);
    EXPECT_EQ(ran.exit_code, kExitBoardInUse) << ran.output;
    EXPECT_NE(ran.output.find("Talvorn is already running on this board"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find(holder), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("needs a terminal"), std::string::npos) << ran.output;
  }
  EXPECT_EQ(testing::ChangedFiles(before, testing::SnapshotBoardOnly(board.root)), std::vector<std::string>{});
}

// A file the board cannot do without that will not open ends --apply, a dry run or not,
// with the failure's code and the system's reason, before any change.
TEST(ExitCodes, AUserFileThatWillNotOpenGivesTheFailuresCodeAndChangesNothing) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", {.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  testing::WriteText(dir.path() / "edits.txt", "delete 2\n");
  fs::remove(board.HostPath("C:\\WC30\\ALLUSERS.DAT"));
  const testing::BoardFiles before = testing::SnapshotBoardOnly(board.root);
  for (const char* command : {"--apply edits.txt --yes", "--apply edits.txt --dry-run"}) {
    SCOPED_TRACE(command);
    const Ran ran = RunProgram(dir.path(), board.program_path, command);
    EXPECT_EQ(ran.exit_code, kExitUnexpectedFailure) << ran.output;
    EXPECT_NE(ran.output.find("Cannot open C:\\WC30\\ALLUSERS.DAT: No such file or directory (error 2)"),
              std::string::npos)
        << ran.output;
  }
  EXPECT_EQ(testing::ChangedFiles(before, testing::SnapshotBoardOnly(board.root)), std::vector<std::string>{});
}

// What the list can tell before it takes the terminal is said without it.
TEST(ExitCodes, AConfigurationThatIsNoFileIsSaidWithoutATerminal) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "configs");
  struct Case {
    const char* arguments;
    const char* said;
  } const cases[] = {
      {"--config nowhere.cfg", "nowhere.cfg not found (named by --config)"},
      {"--config configs", "configs is a directory, not a configuration file (named by --config)"},
      {"", "TALVORN.CFG not found in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran ran = RunProgram(dir.path(), TALVORN_BINARY, c.arguments);
    EXPECT_EQ(ran.exit_code, kExitConfiguration) << ran.output;
    EXPECT_NE(ran.output.find(c.said), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("needs a terminal"), std::string::npos) << ran.output;
  }
}

// Raises SIGINT once, at the first rename made while the run holds its signals.
class InterruptingFiles : public DosFiles {
 public:
  void Rename(std::string_view from, std::string_view to) override {
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (!raised && sigismember(&blocked, SIGINT) == 1) {
      raised = true;
      ::raise(SIGINT);
    }
    DosFiles::Rename(from, to);
  }
  bool raised = false;
};

TEST(ExitCodes, AnInterruptWhileTheRunProcessesLeavesTheCodeOfTheCompletedRun) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), {.conferences = 8, .users = 5});
  InterruptingFiles files;
  BoardRun run(files);
  testing::WireTestRun(run, dir.path());
  std::istringstream in("delete 2\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunBatch(run, {"-", false, true}, {in, out, err, false}), kExitOk);
  ASSERT_TRUE(files.raised);
  EXPECT_NE(out.str().find("Process is complete!"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("talvorn: Interrupt came during processing; the run completed.\n"),
            std::string::npos)
      << err.str();
}

}  // namespace
}  // namespace talvorn
