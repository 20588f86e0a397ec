// A board whose node is still up: another process holds one of its files open, or a
// lock on one. The list, --apply, --undo and a start's put-back refuse, --check reports
// it, each naming the process and the file, and the board is left byte for byte as it
// was. A shell that only sits in the Wildcat directory is no node.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "app/check/board_check.h"
#include "app/exit_codes.h"
#include "app/list/editor_keys.h"
#include "app/list/run_sequence.h"
#include "app/undo/undo_command.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/holder_process.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::HolderProcess;
using Hold = HolderProcess::Hold;

constexpr const char* kEdits = "delete 3\nclear 5\nmove 8 9 before 1\n";

sample::BoardDescription Layout() {
  sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 6;
  layout.message_dirs = 2;
  return layout;
}

// Every file of the tree, the run's journal and undo data included; only what a refusal
// adds to (TALVORN.ERR) and the lock file are left out.
std::map<std::string, std::string> Everything(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    const std::string file = entry.path().filename().string();
    if (file == "TALVORN.ERR" || file == "TALVORN.LCK") continue;
    files[name] = entry.is_regular_file() ? testing::ReadText(entry.path()) : std::string("(directory)");
  }
  return files;
}

bool Says(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

struct Board {
  Board() : board(sample::MakeSampleBoard(dir.path(), Layout())) {}

  fs::path Host(const std::string& dos_name) const { return board.HostPath(dos_name); }

  int Apply(std::string* said = nullptr, const std::function<void()>& at_plan = {}) {
    testing::FaultFiles files;
    BoardRun run(files);
    testing::WireTestRun(run, dir.path());
    if (at_plan) run.plan_made = [&](const Plan&) { at_plan(); };
    std::istringstream in(kEdits);
    std::ostringstream out, err;
    const int code = RunBatch(run, {"-", false, true}, {in, out, err, false});
    if (said) *said = out.str() + err.str();
    return code;
  }

  int Undo(std::string* said) {
    DosFiles files;
    files.drives().Map('C', dir.path());
    std::istringstream in;
    std::ostringstream out;
    const int code = RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false, false});
    *said = out.str();
    return code;
  }

  int Check(std::string* said) {
    DosFiles files;
    std::ostringstream out;
    const int code = CheckBoard(FindOwnFiles(board.program_path, ""), files, out);
    *said = out.str();
    return code;
  }

  // The list: `keys` as the sysop presses them; `said` gets TALVORN.ERR, what is said on
  // standard error afterwards and every screen a key was read on.
  int List(std::vector<KeyWord> keys, std::string* said = nullptr, const std::function<void()>& at_plan = {}) {
    fs::remove(dir.path() / "TALVORN.ERR");
    testing::FaultRun run(dir.path(), std::move(keys));
    if (at_plan) run.state.run.plan_made = [&](const Plan&) { at_plan(); };
    const int code = RunTalvorn(run.state);
    if (said) {
      *said = fs::exists(dir.path() / "TALVORN.ERR") ? testing::ReadText(dir.path() / "TALVORN.ERR") : "";
      *said += "\n" + run.state.message_after_screen + "\n";
      for (const VideoBuffer& screen : run.console.screens_at_keys()) {
        for (int row = 1; row <= 25; ++row) *said += ScriptedConsole::Text(screen, row) + "\n";
      }
    }
    return code;
  }

  testing::TempDir dir;
  sample::SampleBoard board;
};

// The first message file of a message directory, by its DOS name.
std::string FirstFileIn(const Board& board, const std::string& dos_dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board.Host(dos_dir))) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : dos_dir + names.front();
}

struct Case {
  const char* what;
  std::function<std::string(const Board&)> file;  // the DOS name held
  Hold hold;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ALLUSERS.DAT held open", [](const Board&) { return std::string("C:\\WC30\\ALLUSERS.DAT"); }, Hold::kOpen},
      {"a message file open and locked", [](const Board& b) { return FirstFileIn(b, "C:\\WC30\\MSGS1\\"); },
       Hold::kFcntlLock},
      {"AREAS.BBS locked by a process that holds no descriptor of it",
       [](const Board&) { return std::string("C:\\WILDMAIL\\AREAS.BBS"); }, Hold::kFlockPassedOn},
  };
  return cases;
}

TEST(BoardInUse, EveryFrontEndRefusesNamingTheProcessAndTheFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    // A completed run first, so that --undo has something to undo.
    std::string said;
    ASSERT_EQ(board.Apply(&said), kExitOk) << said;
    const std::string file = c.file(board);
    ASSERT_FALSE(file.empty());
    const std::map<std::string, std::string> before = Everything(board.dir.path());

    const HolderProcess sitting(board.Host("C:\\WC30\\"), Hold::kCurrentDirectory);
    const HolderProcess holder(board.Host(file), c.hold);
    const std::string named = "(process " + std::to_string(holder.pid()) + ")";
    const auto names_it = [&](const std::string& text) {
      EXPECT_TRUE(Says(text, named)) << text;
      EXPECT_TRUE(Says(text, file)) << text;
      EXPECT_FALSE(Says(text, "(process " + std::to_string(sitting.pid()) + ")")) << text;
      if (holder.partner() > 0) {
        EXPECT_TRUE(Says(text, "(process " + std::to_string(holder.partner()) + ")")) << text;
      }
    };

    EXPECT_EQ(board.List({kKeyEnter, kKeyEsc, kKeyEsc}, &said), kExitBoardInUse);
    names_it(said);
    EXPECT_TRUE(Says(said, "The board is in use: ")) << said;
    EXPECT_TRUE(Says(said, "take the node down, then start Talvorn again")) << said;

    EXPECT_EQ(board.Apply(&said), kExitBoardInUse);
    names_it(said);
    EXPECT_TRUE(Says(said, "talvorn: nothing was changed.")) << said;

    EXPECT_EQ(board.Undo(&said), kExitBoardInUse);
    names_it(said);
    EXPECT_TRUE(Says(said, "Nothing was undone.")) << said;

    EXPECT_EQ(board.Check(&said), kExitProblemsFound);
    names_it(said);
    EXPECT_TRUE(Says(said, "Problem: the board is in use: ")) << said;

    EXPECT_EQ(Everything(board.dir.path()), before);
  }
}

// A node started while the sysop edited: seen at F10, after the plan is made, before the
// first change.
TEST(BoardInUse, ANodeStartedDuringTheEditsIsSeenBeforeProcessing) {
  Board board;
  const std::map<std::string, std::string> before = Everything(board.dir.path());
  std::optional<HolderProcess> holder;
  const auto start_node = [&] { holder.emplace(board.Host("C:\\WC30\\NODEINFO.DAT"), Hold::kFcntlLock); };
  std::string said;

  EXPECT_EQ(board.List({kKeyDelete, kKeyF10, kKeyEnter, kKeyEsc}, &said, start_node), kExitBoardInUse);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(Says(said, "(process " + std::to_string(holder->pid()) + ") holds C:\\WC30\\NODEINFO.DAT open and locked"))
      << said;
  EXPECT_EQ(Everything(board.dir.path()), before);

  holder.reset();
  EXPECT_EQ(board.Apply(&said, start_node), kExitBoardInUse);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(Says(said, "(process " + std::to_string(holder->pid()) + ") holds C:\\WC30\\NODEINFO.DAT open and locked"))
      << said;
  EXPECT_EQ(Everything(board.dir.path()), before);

  // With the node down the same run goes through.
  holder.reset();
  EXPECT_EQ(board.Apply(&said), kExitOk) << said;
}

// An interrupted run is put back by the next start, which renames the board's files as
// surely as a run: not while a node holds them.
TEST(BoardInUse, AnInterruptedRunWaitsForTheNodeToGoDown) {
  Board board;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing::FaultFiles files;
    BoardRun run(files);
    testing::WireTestRun(run, board.dir.path());
    files.before = [](const testing::FaultFiles::Call& call) {
      // In the message base, well after the journal was begun.
      if (call.op == testing::FaultFiles::Op::kRename && call.name.find("\\MSGS") != std::string::npos) ::_exit(0);
    };
    std::istringstream in(kEdits);
    std::ostringstream out, err;
    RunBatch(run, {"-", false, true}, {in, out, err, false});
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not cut short";
  const std::map<std::string, std::string> interrupted = Everything(board.dir.path());
  ASSERT_TRUE(fs::exists(board.Host("C:\\WC30\\TALVORN.JNA")) || fs::exists(board.Host("C:\\WC30\\TALVORN.JNB")));

  std::string said;
  {
    const HolderProcess holder(board.Host("C:\\WC30\\ALLUSERS.DAT"), Hold::kOpen);
    EXPECT_EQ(board.List({kKeyEnter, kKeyEsc}, &said), kExitBoardInUse);
    EXPECT_TRUE(Says(said, "(process " + std::to_string(holder.pid()) + ") holds C:\\WC30\\ALLUSERS.DAT open"))
        << said;
    EXPECT_EQ(board.Undo(&said), kExitBoardInUse);
    EXPECT_EQ(Everything(board.dir.path()), interrupted);
  }
  // The put-back is reported, so the start ends with 1.
  EXPECT_EQ(board.List({kKeyEnter, kKeyEsc, kKeyEsc, kKeyEsc}, &said), kExitProblemsFound) << said;
  EXPECT_NE(Everything(board.dir.path()), interrupted);
}

TEST(BoardInUse, AShellInTheWildcatDirectoryIsNoNode) {
  Board board;
  const HolderProcess sitting(board.Host("C:\\WC30\\"), Hold::kCurrentDirectory);
  std::string said;
  EXPECT_EQ(board.Check(&said), kExitOk) << said;
  EXPECT_EQ(board.List({kKeyEsc, kKeyEsc, kKeyEsc}, &said), kExitOk) << said;
  EXPECT_EQ(board.Apply(&said), kExitOk) << said;
}

}  // namespace
}  // namespace talvorn
