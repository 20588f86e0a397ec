// The commands the program's hints name, pasted into a shell as printed: each runs, on
// the same board, whether the program was started by a path, found on PATH, or given a
// configuration whose path holds a blank.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/exit_codes.h"
#include "support/fault_files.h"
#include "support/run_shell.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

using testing::Ran;

// `script` through /bin/sh in `dir`, without a terminal, with `bin` first on PATH.
Ran Shell(const fs::path& dir, const fs::path& bin, const std::string& script) {
  const std::string command = "cd '" + dir.string() + "' && PATH='" + bin.string() + "':$PATH && export PATH && " +
                              "unset TERM && " + script + " </dev/null 2>&1";
  return testing::RunShell(command);
}

// The text between `before` and `after` on the line that holds `before`.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const size_t start = text.find(before);
  if (start == std::string::npos) return {};
  const size_t from = start + before.size();
  const size_t end = text.find(after, from);
  const size_t line_end = text.find('\n', from);
  if (end == std::string::npos || end > line_end) return {};
  return text.substr(from, end - from);
}

TEST(HintCommands, PastedIntoAShellEachRuns) {
  struct Case {
    const char* what;
    const char* program;   // as typed, in the test's directory
    const char* config;    // where TALVORN.CFG is copied, in the test's directory
    bool give_config;      // name it with --config
    const char* expected;  // the command the hints name ('~' stands for the test's directory)
  } const cases[] = {
      {"a path", "build/talvorn", "build/TALVORN.CFG", false, "build/talvorn"},
      {"found on PATH", "talvorn", "bin/TALVORN.CFG", false, "talvorn"},
      {"a configuration with a blank", "talvorn", "my boards/it's here.cfg", true,
       "talvorn --config '~/my boards/it'\\''s here.cfg'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path top = dir.path();
    const auto board = sample::MakeSampleBoard(top / "board", {.conferences = 8, .users = 5});
    fs::create_directories(top / "build");
    fs::create_directories(top / "bin");
    fs::create_symlink(TALVORN_BINARY, top / "build" / "talvorn");
    fs::create_symlink(TALVORN_BINARY, top / "bin" / "talvorn");
    fs::create_directories((top / c.config).parent_path());
    fs::copy_file(board.program_dir / "TALVORN.CFG", top / c.config);
    testing::WriteText(top / "edits.txt", "delete 2\n");
    const testing::BoardFiles before = testing::SnapshotBoardOnly(board.root);

    std::string expected = c.expected;
    if (const size_t tilde = expected.find('~'); tilde != std::string::npos) expected.replace(tilde, 1, top.string());
    std::string start = c.program;
    if (c.give_config) start += " --config \"" + (top / c.config).string() + "\"";

    const Ran applied = Shell(top, top / "bin", start + " --apply edits.txt --yes");
    ASSERT_EQ(applied.exit_code, kExitOk) << applied.output;
    const std::string undo = Between(applied.output, "until the next run):\n  ", "\n");
    EXPECT_EQ(undo, expected + " --undo") << applied.output;

    // Without a terminal to ask on, --undo says what it would do, and how to see more.
    const Ran asked = Shell(top, top / "bin", undo);
    EXPECT_NE(asked.output.find("The last run, begun "), std::string::npos) << asked.output;
    const std::string verbose = Between(asked.output, "(", " lists every file.)");
    EXPECT_EQ(verbose, expected + " --undo --verbose") << asked.output;

    const Ran undone = Shell(top, top / "bin", verbose + " --yes");
    EXPECT_EQ(undone.exit_code, kExitOk) << undone.output;
    EXPECT_NE(undone.output.find("Put back:"), std::string::npos) << undone.output;
    EXPECT_EQ(testing::ChangedFiles(before, testing::SnapshotBoardOnly(board.root)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace talvorn
