// The program as a script runs it: no terminal, answers on standard output, an exit
// code that tells.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "support/run_shell.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

using testing::Ran;

// Runs `program` with `arguments` in `dir`, without a terminal; `environment` goes
// before it ("LC_ALL=C.UTF-8"), `redirect` after ("2>/dev/null").
Ran RunProgram(const fs::path& dir, const std::string& program, const std::string& arguments,
               const std::string& environment = {}, const std::string& redirect = "2>&1") {
  const std::string command = "cd '" + dir.string() + "' && env -u TERM " + environment + " '" + program + "' " +
                              arguments + " </dev/null " + redirect;
  return testing::RunShell(command);
}

TEST(CommandLineRun, HelpVersionAndBadOptionsTouchNothing) {
  testing::TempDir dir;
  const Ran help = RunProgram(dir.path(), TALVORN_BINARY, "--help");
  EXPECT_EQ(help.exit_code, kExitOk);
  EXPECT_NE(help.output.find("--check"), std::string::npos) << help.output;
  const Ran version = RunProgram(dir.path(), TALVORN_BINARY, "--version");
  EXPECT_EQ(version.exit_code, kExitOk);
  EXPECT_EQ(version.output, "Talvorn v3.09\n");
  const Ran bad = RunProgram(dir.path(), TALVORN_BINARY, "--bogus");
  EXPECT_EQ(bad.exit_code, kExitConfiguration);
  EXPECT_NE(bad.output.find("--bogus"), std::string::npos) << bad.output;
  // No terminal was started and no TALVORN.ERR written.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// --check needs no terminal; started through a link beside TALVORN.CFG, as installed.
TEST(CommandLineRun, CheckRunsWithoutATerminal) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", sample::BoardDescription{.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  const Ran clean = RunProgram(dir.path(), board.program_path.string(), "--check");
  EXPECT_EQ(clean.exit_code, kExitOk) << clean.output;
  EXPECT_NE(clean.output.find("No problems found."), std::string::npos) << clean.output;

  testing::WriteText(board.HostPath("C:\\WC30\\CONFDESC.$$$"), "x");
  const Ran leftover = RunProgram(dir.path(), board.program_path.string(), "--check");
  EXPECT_EQ(leftover.exit_code, kExitProblemsFound) << leftover.output;
  EXPECT_NE(leftover.output.find("1 problem found."), std::string::npos) << leftover.output;
}

// --apply from a script: the preview on standard output, and no question asked where
// no one can answer it.
TEST(CommandLineRun, ApplyWithoutATerminal) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", sample::BoardDescription{.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  testing::WriteText(dir.path() / "edits.txt", "delete 2\nmove 5 before 0\n");
  const std::string confdesc = testing::ReadText(board.HostPath("C:\\WC30\\CONFDESC.DAT"));

  const Ran dry = RunProgram(dir.path(), board.program_path.string(), "--apply edits.txt --dry-run");
  EXPECT_EQ(dry.exit_code, kExitOk) << dry.output;
  EXPECT_NE(dry.output.find("     5 ->    0"), std::string::npos) << dry.output;
  const Ran unasked = RunProgram(dir.path(), board.program_path.string(), "--apply edits.txt");
  EXPECT_EQ(unasked.exit_code, kExitConfiguration) << unasked.output;
  EXPECT_NE(unasked.output.find("add --yes"), std::string::npos) << unasked.output;
  EXPECT_EQ(testing::ReadText(board.HostPath("C:\\WC30\\CONFDESC.DAT")), confdesc);

  const Ran lone = RunProgram(dir.path(), board.program_path.string(), "--dry-run");
  EXPECT_EQ(lone.exit_code, kExitConfiguration) << lone.output;

  const Ran done = RunProgram(dir.path(), board.program_path.string(), "--apply edits.txt --yes");
  EXPECT_EQ(done.exit_code, kExitOk) << done.output;
  EXPECT_NE(done.output.find("What the run did to each file:"), std::string::npos) << done.output;
  EXPECT_NE(testing::ReadText(board.HostPath("C:\\WC30\\CONFDESC.DAT")), confdesc);
}

// An edit file may be any file that reads, a pipe included; a directory is said to be one.
TEST(CommandLineRun, AnEditFileMayBeAPipe) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", sample::BoardDescription{.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  const std::string command = "cd '" + dir.path().string() + "' && printf 'delete 2\\n' | '" +
                              board.program_path.string() + "' --apply /dev/stdin --dry-run 2>&1";
  const Ran piped = testing::RunShell(command);
  EXPECT_EQ(piped.exit_code, kExitOk) << piped.output;
  EXPECT_NE(piped.output.find("Deleted (1), with their messages:"), std::string::npos) << piped.output;

  const Ran directory = RunProgram(dir.path(), board.program_path.string(), "--apply board --dry-run");
  EXPECT_EQ(directory.exit_code, kExitConfiguration) << directory.output;
  EXPECT_NE(directory.output.find("talvorn: cannot read the edit file board: it is a directory.\n"), std::string::npos)
      << directory.output;
}

// An installed program keeps no configuration beside itself: --config names it, for
// every command, and TALVORN.LOG goes beside it.
TEST(CommandLineRun, ConfigNamesTheConfigurationForEveryCommand) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path() / "board", sample::BoardDescription{.conferences = 8, .users = 5});
  fs::create_directories(dir.path() / "etc" / "talvorn");
  fs::rename(board.program_dir / "TALVORN.CFG", dir.path() / "etc" / "talvorn" / "board.cfg");
  testing::WriteText(dir.path() / "edits.txt", "delete 3\n");
  const std::string config = "--config etc/talvorn/board.cfg";

  const Ran check = RunProgram(dir.path(), TALVORN_BINARY, config + " --check");
  EXPECT_EQ(check.exit_code, kExitOk) << check.output;
  EXPECT_NE(check.output.find("board.cfg"), std::string::npos) << check.output;
  const Ran apply = RunProgram(dir.path(), TALVORN_BINARY, "--apply edits.txt --yes " + config);
  EXPECT_EQ(apply.exit_code, kExitOk) << apply.output;
  EXPECT_TRUE(fs::exists(dir.path() / "etc" / "talvorn" / "TALVORN.LOG"));
  EXPECT_FALSE(fs::exists(board.program_dir / "TALVORN.LOG"));
  const Ran undo = RunProgram(dir.path(), TALVORN_BINARY, config + " --undo --yes");
  EXPECT_EQ(undo.exit_code, kExitOk) << undo.output;

  // A file --config names that is not there is said as such, for each command.
  for (const char* command : {"--check", "--undo --yes", "--apply edits.txt --yes"}) {
    const Ran missing = RunProgram(dir.path(), TALVORN_BINARY, std::string("--config none.cfg ") + command);
    EXPECT_EQ(missing.exit_code, kExitConfiguration) << command << "\n" << missing.output;
    EXPECT_NE(missing.output.find((dir.path() / "none.cfg").string() + " not found (named by --config)"),
              std::string::npos)
        << command << "\n" << missing.output;
  }
}

// Names are kept in code page 437 in the board's files; on the terminal they come out
// in its own character set. Problems go to standard error, the preview to standard
// output, and a dry run writes nothing.
TEST(CommandLineRun, NamesComeOutInTheTerminalsCharacterSet) {
  testing::TempDir dir;
  const auto board =
      sample::MakeSampleBoard(dir.path() / "board", sample::BoardDescription{.conferences = 8, .users = 5});
  fs::create_symlink(TALVORN_BINARY, board.program_path);
  const fs::path confdesc = board.HostPath("C:\\WC30\\CONFDESC.DAT");
  std::string records = testing::ReadText(confdesc);
  const std::string name = "Caf\x82 Soci\x82t\x82 \xAB\xE0\xAF";  // as the BBS keeps it
  records[3 * 600] = static_cast<char>(name.size());
  records.replace(3 * 600 + 1, name.size(), name);
  testing::WriteText(confdesc, records);
  std::string config = testing::ReadText(board.program_dir / "TALVORN.CFG");
  config.replace(config.find("\r\nTNET\r\n"), 8, "\r\nTNTE\r\n");
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
  testing::WriteText(dir.path() / "edits.txt", "delete 3\n");
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) names.push_back(entry.path().string());
    return names;
  };
  const std::vector<std::string> before = listing();

  const Ran utf8 = RunProgram(dir.path(), board.program_path.string(), "--apply edits.txt --dry-run",
                              "LC_ALL=C.UTF-8", "2>/dev/null");
  EXPECT_EQ(utf8.exit_code, kExitNonFatalErrors) << utf8.output;
  EXPECT_NE(utf8.output.find("     3  Caf\xC3\xA9 Soci\xC3\xA9t\xC3\xA9 \xC2\xBD\xCE\xB1\xC2\xBB  ("),
            std::string::npos)
      << utf8.output;
  EXPECT_EQ(utf8.output.find("TNTE"), std::string::npos) << "the warning goes to standard error";
  const Ran ascii = RunProgram(dir.path(), board.program_path.string(), "--apply edits.txt --dry-run", "LC_ALL=C");
  EXPECT_NE(ascii.output.find("     3  Cafe Societe %a>  ("), std::string::npos) << ascii.output;
  EXPECT_NE(ascii.output.find("Unknown keyword: TNTE (did you mean TNET?)"), std::string::npos) << ascii.output;
  EXPECT_EQ(listing(), before) << "no TALVORN.ERR, no lock file";
}

}  // namespace
}  // namespace talvorn
