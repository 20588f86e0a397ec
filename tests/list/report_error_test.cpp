#include "app/exit_codes.h"
#include "app/list/report_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "list/list_test_helpers.h"
#include "app/list/main_screen.h"
#include "screen/status_window.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::AttrRun;
using testing::Cells;
using testing::ReadText;
using testing::TempDir;
using testing::TestRun;
using testing::WriteText;

const std::string kHeader = std::string(78, '-') + "\r\n" +
                            "Talvorn v3.09 - Wildcat! conference maintenance\r\n" +
                            "Date: 12/16/2026\r\n";

TEST(ReportError, NonFatalReportsShareOneHeaderPerRun) {
  TempDir dir;
  TestRun run(dir.path());
  DrawMainScreen(run.state);
  const VideoBuffer before = run.screen.buffer();

  ReportProblem(run.state, "Error opening: C:\\WC30\\SECLEVEL.DAT");
  ReportProblem(run.state, "second");
  EXPECT_TRUE(run.state.errors_occurred);
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"),
            kHeader + "\r\nError opening: C:\\WC30\\SECLEVEL.DAT\r\n\r\nsecond\r\n");
  testing::ExpectSameScreen(run.screen.buffer(), before);

  // The next run appends its own header with its own date below what is there.
  TestRun next(dir.path());
  next.state.run.today = [] { return DosDate{2027, 1, 2}; };
  ReportProblem(next.state, std::string(300, 'm'));
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"),
            kHeader + "\r\nError opening: C:\\WC30\\SECLEVEL.DAT\r\n\r\nsecond\r\n" +
                std::string(78, '-') +
                "\r\nTalvorn v3.09 - Wildcat! conference maintenance\r\nDate: 01/02/2027\r\n\r\n" +
                std::string(300, 'm') + "\r\n");
}

TEST(ReportError, AppendCutsAtTrailingCtrlZ) {
  TempDir dir;
  // An editor left an end-of-file mark: the new lines replace it. A mark further back
  // than the last 128 bytes is text.
  const std::string old_text = "early \x1A mark\r\n" + std::string(200, 'x') + "\r\nold\r\n";
  WriteText(dir.path() / "TALVORN.ERR", old_text + "\x1A\x1A");
  TestRun run(dir.path());
  run.state.run.error_file = "C:\\talvorn.err";
  ReportProblem(run.state, "message");
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"), old_text + kHeader + "\r\nmessage\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReportError, UnwritableErrorFileIsUnexpectedFailure) {
  // No directory to create it in; a read-only file, which must keep what it holds; a link
  // to a file elsewhere or to no file, never written through; a directory of its name.
  // Each says the system's reason for the file itself, not for a creation tried after.
  enum class Spoil { kNoDirectory, kReadOnly, kLinkToFile, kDanglingLink, kDirectory };
  const struct {
    Spoil spoil;
    const char* reason;
  } cases[] = {
      {Spoil::kNoDirectory, "No such file or directory"},
      {Spoil::kReadOnly, "Permission denied"},
      {Spoil::kLinkToFile, "Too many levels of symbolic links"},
      {Spoil::kDanglingLink, "Too many levels of symbolic links"},
      {Spoil::kDirectory, "Is a directory"},
  };
  for (const auto& [spoil, reason] : cases) {
    SCOPED_TRACE(static_cast<int>(spoil));
    const bool read_only = spoil == Spoil::kReadOnly;
    TempDir dir;
    TestRun run(dir.path());
    run.state.run.error_file = "C:\\NO\\SUCH\\DIR\\TALVORN.ERR";
    if (read_only) {
      WriteText(dir.path() / "TALVORN.ERR", "earlier reports\r\n");
      fs::permissions(dir.path() / "TALVORN.ERR",
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      run.state.run.error_file = "C:\\TALVORN.ERR";
    }
    if (spoil == Spoil::kLinkToFile || spoil == Spoil::kDanglingLink) {
      WriteText(dir.path() / "PRECIOUS", "precious");
      fs::create_symlink(dir.path() / (spoil == Spoil::kLinkToFile ? "PRECIOUS" : "MADE"), dir.path() / "TALVORN.ERR");
      run.state.run.error_file = (dir.path() / "TALVORN.ERR").string();
    }
    if (spoil == Spoil::kDirectory) {
      fs::create_directory(dir.path() / "TALVORN.ERR");
      run.state.run.error_file = "C:\\TALVORN.ERR";
    }
    try {
      ReportProblem(run.state, "message");
      FAIL() << "expected an unexpected failure";
    } catch (const UnexpectedFailure& failure) {
      EXPECT_NE(failure.code, 0);
      EXPECT_TRUE(std::string_view(failure.what()).ends_with(std::string(": ") + reason)) << failure.what();
    }
    if (read_only) {
      EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"), "earlier reports\r\n");
    }
    if (spoil == Spoil::kLinkToFile || spoil == Spoil::kDanglingLink) {
      EXPECT_EQ(ReadText(dir.path() / "PRECIOUS"), "precious");
      EXPECT_FALSE(fs::exists(dir.path() / "MADE"));
    }
  }
}

// Names and paths come from board data: `cat TALVORN.ERR` must not drive the terminal.
TEST(ReportError, ControlBytesAreWrittenVisibly) {
  TempDir dir;
  TestRun run(dir.path());
  ReportProblem(run.state, std::string("Conf: \x1b[2J\x07name\0\x7f\x1a\tend\x81", 23));
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"), kHeader + "\r\nConf: ^[[2J^Gname^@^?^Z\tend\x81\r\n");
}

// After the key, the screen holds only the pointer to the error file; exit code 0.
TEST(ReportError, FatalOutsideAnyWindow) {
  TempDir dir;
  TestRun run(dir.path(), {kKeyF10});
  run.state.saved_text_attr = 0x07;
  DrawMainScreen(run.state);
  run.screen.SetCursorVisible(false);
  const std::string message = "Error opening: C:\\WC30\\CONFDESC.DAT";
  ShowFatalReport(run.state, message);
  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  const VideoBuffer& shown = run.console.screens_at_keys()[0];
  testing::ExpectErrorWindow(shown, 11, 69, message, 0x4F);
  EXPECT_EQ(testing::Attrs(shown, 16, 13, 71), AttrRun(0x07, 59));  // shadow
  EXPECT_GT(run.console.pauses(), 0);

  const VideoBuffer& b = run.console.last();
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    std::string line = row == 2 ? "See TALVORN.ERR for error message!" : "";
    line.resize(80, ' ');
    EXPECT_EQ(b.RowText(row), line) << row;
    EXPECT_EQ(b.RowAttrs(row), AttrRun(0x07, 80)) << row;
  }
  EXPECT_TRUE(run.console.cursor_visible());
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"), kHeader + "\r\n" + message + "\r\n");
}

// Inside an updater's status window only its interior changes; a long message shows
// what fits and the file keeps all of it.
TEST(ReportError, FatalInsideStatusWindow) {
  TempDir dir;
  TestRun run(dir.path(), {kKeyEnter});
  run.state.saved_text_attr = 0x07;
  DrawMainScreen(run.state);
  OpenStatusWindow(run.screen, " Updating ");
  ShowProgress(run.screen, "Updating user", "12 of 300");
  const VideoBuffer before = run.screen.buffer();
  const std::string message = "Error opening: C:\\" + std::string(60, 'P') + "\\ALLUSERS.DAT";
  ShowFatalReport(run.state, message);

  // All of the long path shows, a column clear of each side, the window a row taller
  // for each further line.
  testing::ExpectErrorWindow(run.console.screens_at_keys().at(0), 11, 69,
                             {"Error opening: C:\\" + std::string(37, 'P'), std::string(23, 'P') + "\\ALLUSERS.DAT"},
                             0x4F);
  const VideoBuffer& b = run.console.last();
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    for (int column = 1; column <= VideoBuffer::kColumns; ++column) {
      const bool interior = row >= 10 && row <= 14 && column >= 23 && column <= 57;
      if (interior) continue;
      EXPECT_EQ(b.At(column, row), before.At(column, row)) << column << "," << row;
    }
  }
  const std::string blank(35, ' ');
  EXPECT_EQ(Cells(b, 10, 23, 57), blank);
  EXPECT_EQ(Cells(b, 11, 23, 57), "See TALVORN.ERR for error message! ");
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(Cells(b, row, 23, 57), blank) << row;
  for (int row = 10; row <= 14; ++row)
    EXPECT_EQ(testing::Attrs(b, row, 23, 57), AttrRun(0x07, 35)) << row;
  EXPECT_EQ(ReadText(dir.path() / "TALVORN.ERR"), kHeader + "\r\n" + message + "\r\n");
}

}  // namespace
}  // namespace talvorn
