// Messages of our own are shown whole: a window too narrow for one goes on over more
// rows, so that a long host path and the process holding the board's lock are read in
// full, and TALVORN.ERR is found where it was written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/list/report_error.h"
#include "app/list/run_sequence.h"
#include "platform/file_lock.h"
#include "sample_board.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// The text of the error window on `screen` (its lines without "Press any key ..."),
// with blanks left out: a line may be broken at a blank or inside a path.
std::string ErrorWindowText(const VideoBuffer& screen) {
  int top = 0;
  for (int row = 1; row <= VideoBuffer::kRows && top == 0; ++row) {
    if (screen.RowText(row).find(" Error! ") != std::string::npos) top = row;
  }
  std::string text;
  if (top == 0) return text;
  const std::string top_row = screen.RowText(top);
  const size_t left = top_row.find('\xD5');
  const size_t right = top_row.find('\xB8');
  for (int row = top + 1; row <= VideoBuffer::kRows; ++row) {
    const std::string line = screen.RowText(row).substr(left + 1, right - left - 1);
    if (screen.RowText(row)[left] == '\xD4') break;
    if (line.find("Press any key to continue..") != std::string::npos) continue;
    text += line;
  }
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(WholeMessages, TheLockWindowShowsTheWholePathAndTheHolder) {
  testing::TempDir dir;
  // A board deep enough that the lock file's path is longer than the window is wide.
  const fs::path drive = dir.path() / std::string(40, 'd') / std::string(40, 'e');
  fs::create_directories(drive);
  const sample::SampleBoard board =
      sample::MakeSampleBoard(drive, sample::BoardDescription{.conferences = 6, .users = 3});
  const fs::path lock_file = board.HostPath("C:\\WC30\\TALVORN.LCK");

  struct Case {
    const char* what;
    std::string message;
  } const cases[] = {
      {"held by another copy",
       "Talvorn is already running on this board: " + lock_file.string() + " is held by process " +
           std::to_string(::getpid())},
      {"a lock file that will not open", "Cannot lock the board: " + lock_file.string() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FileLock::Result> other;
    if (c.message.starts_with("Talvorn")) {
      other = FileLock::Take(lock_file);  // another copy, still running
      ASSERT_TRUE(other->lock.has_value());
    } else {
      fs::remove(lock_file);
      fs::create_directory(lock_file);
    }
    testing::TestRun run(drive, {kKeyEnter});
    EXPECT_EQ(RunTalvorn(run.state), other ? kExitBoardInUse : kExitFatalReport);
    ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
    EXPECT_GT(c.message.size(), 57u);
    EXPECT_EQ(ErrorWindowText(run.console.screens_at_keys()[0]), WithoutBlanks(c.message));
    const std::optional<std::string> error_file = ErrorFileWritten(run.state);
    ASSERT_TRUE(error_file.has_value());
    EXPECT_NE(testing::ReadText(*error_file).find("\r\n" + c.message + "\r\n"), std::string::npos);
  }
}

// Once the screen is given back the program says where TALVORN.ERR is: in the directory
// it was started in, not beside the program.
TEST(WholeMessages, TheErrorFileIsNamedOnlyWhenWritten) {
  testing::TempDir dir;
  testing::TestRun run(dir.path());
  run.state.run.error_file = "talvorn.err";
  EXPECT_EQ(ErrorFileWritten(run.state), std::nullopt);
  const fs::path started_in = fs::current_path();
  fs::current_path(dir.path());
  ReportProblem(run.state, "Something that did not stop the run");
  const std::optional<std::string> written = ErrorFileWritten(run.state);
  fs::current_path(started_in);
  ASSERT_TRUE(written.has_value());
  // Made as DOS makes new names, in capitals.
  EXPECT_EQ(fs::path(*written), (dir.path() / "TALVORN.ERR").lexically_normal());
  EXPECT_TRUE(fs::exists(*written));
}

}  // namespace
}  // namespace talvorn
