// A run as one unit: killed at every file operation of a whole run (the process ends
// there, nothing cleaned up), and at some of them with the directory changes that were
// not yet flushed lost as well, the next start leaves the board as it was before the run,
// or, once the run had committed, as the completed run left it. And --undo after a
// completed run puts back every byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_journal.h"
#include "driver/run_sequence.h"
#include "driver/undo_command.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::BoardFiles;
using testing::FaultFiles;
using testing::FaultRun;

const std::string kWildcat = "C:\\WC30\\";

sample::BoardDescription Board() {
  sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 6;
  layout.message_dirs = 2;
  layout.message_files = true;
  layout.seed = 5;
  return layout;
}

// Delete 3, clear 5, tag 8 and 9 and move them in front of 1, process.
std::vector<KeyWord> Edits() {
  return {kKeyRight, kKeyRight, kKeyRight, 0x2000, kKeyRight, 0x2E00, kKeyRight, kKeyRight, kKeySpace,
          kKeySpace, kKeyHome,  kKeyRight, 0x1700, kKeyF10,   kKeyEnter};
}

// The board's files; Talvorn's own files aside.
BoardFiles Snapshot(const fs::path& root) {
  BoardFiles files = testing::SnapshotBoard(root);
  std::erase_if(files, [](const auto& entry) {
    const std::string upper = UpperCaseCp437(fs::path(entry.first).filename().string());
    // TALVORN.CFG names the board's own directory, which differs from board to board.
    return upper == "TALVORN.LOG" || upper == "TALVORN.ERR" || upper == "TALVORN.CFG";
  });
  return files;
}

bool Committed(const fs::path& wildcat) {
  for (const char* name : {"TALVORN.JNA", "TALVORN.JNB"}) {
    if (fs::exists(wildcat / name) && testing::ReadText(wildcat / name).find("state committed") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A whole run that counts its file operations from F10 on; at operation `crash_at` the
// process ends. With `power_failure`, renames and creations whose directory was not
// flushed since are undone first, as a power failure would lose them.
int RunUntil(const fs::path& root, long crash_at, bool power_failure) {
  FaultRun run(root, Edits());
  long count = 0;
  bool processing = false;
  struct Change {
    FaultFiles::Call call;
    fs::path from, to, directory_from, directory_to;
  };
  std::vector<Change> unflushed;
  run.console.on_key = [&](KeyWord key) {
    if (key == kKeyF10) processing = true;
  };
  const auto host = [&](const std::string& name) { return run.state.files.Resolve(name).value_or(fs::path()); };
  run.files.before = [&](const FaultFiles::Call& call) {
    if (!processing) return;
    if (count++ == crash_at) {
      if (power_failure) {
        for (auto it = unflushed.rbegin(); it != unflushed.rend(); ++it) {
          std::error_code ignored;
          if (it->call.op == FaultFiles::Op::kRename) {
            fs::rename(it->to, it->from, ignored);
          } else {
            fs::remove(it->from, ignored);
          }
        }
      }
      ::_exit(0);
    }
    switch (call.op) {
      case FaultFiles::Op::kRename: {
        // Seen before it happens: where it leads is known now.
        const fs::path from = host(call.name);
        fs::path to = host(call.to);
        unflushed.push_back({call, from, to, from.parent_path(), to.parent_path()});
        break;
      }
      case FaultFiles::Op::kCreateRecords:
      case FaultFiles::Op::kCreateText: {
        const fs::path from = host(call.name);
        unflushed.push_back({call, from, {}, from.parent_path(), from.parent_path()});
        break;
      }
      case FaultFiles::Op::kSyncDirectory: {
        const fs::path directory = host(call.name).parent_path();
        std::erase_if(unflushed, [&](const Change& change) {
          return change.directory_from == directory && change.directory_to == directory;
        });
        for (Change& change : unflushed) {
          if (change.directory_from == directory) change.directory_from.clear();
          if (change.directory_to == directory) change.directory_to.clear();
        }
        std::erase_if(unflushed, [](const Change& change) {
          return change.directory_from.empty() && change.directory_to.empty();
        });
        break;
      }
      default:
        break;
    }
  };
  RunTalvorn(run.state);
  return static_cast<int>(count);
}

// The next start's first act, before the board is read.
void NextStart(const fs::path& root) {
  FaultRun run(root);
  run.state.files.SetBoard(kWildcat, {});
  RollBackInterruptedRun(run.state.files, kWildcat);
}

// Four shards of the interruption points, so that each stays within a test's time under
// the sanitizers.
constexpr int kShards = 4;
class EveryInterruption : public ::testing::TestWithParam<int> {};

TEST_P(EveryInterruption, IsPutBackAtTheNextStart) {
  const int shard = GetParam();
  testing::TempDir model;
  sample::MakeSampleBoard(model.path(), Board());
  const BoardFiles before = Snapshot(model.path());
  const int operations = RunUntil(model.path(), -1, false);
  const BoardFiles complete = Snapshot(model.path());
  ASSERT_NE(before, complete);
  ASSERT_GT(operations, 50);

  int rolled_back = 0;
  int kept = 0;
  for (int crash_at = shard; crash_at <= operations; crash_at += kShards) {
    // Every third point is also a power failure.
    for (const bool power_failure : {false, crash_at % 3 == 0}) {
      if (power_failure && crash_at % 3 != 0) continue;
      SCOPED_TRACE(std::to_string(crash_at) + (power_failure ? " with a power failure" : ""));
      testing::TempDir dir;
      const sample::SampleBoard copy = sample::MakeSampleBoard(dir.path(), Board());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        RunUntil(dir.path(), crash_at, power_failure);
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const bool committed = Committed(copy.HostPath(kWildcat));
      NextStart(dir.path());
      const BoardFiles after = Snapshot(dir.path());
      if (committed || WEXITSTATUS(status) == 1) {
        EXPECT_EQ(testing::ChangedFiles(complete, after), std::vector<std::string>{});
        ++kept;
      } else {
        EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
        ++rolled_back;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(rolled_back, 10);
  EXPECT_GT(rolled_back + kept, operations / kShards);
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryInterruption, ::testing::Range(0, kShards));

// TALVORN.CFG with AREASFILE and TNETFILE lists in place of AREAS and TNET: two area
// files and TNET.CFG.
void UseLists(const sample::SampleBoard& board) {
  std::string config;
  for (const std::string& line : board.config_lines) {
    if (line == "AREAS") {
      config += "AREASFILE C:\\WILDMAIL\\AREAS.LST\r\n";
    } else if (line == "TNET") {
      config += "TNETFILE C:\\WC30\\TNET.LST\r\n";
    } else {
      config += line + "\r\n";
    }
  }
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
  fs::copy_file(board.HostPath("C:\\WILDMAIL\\AREAS.BBS"), board.HostPath("C:\\WILDMAIL\\ECHOES.BBS"));
  testing::WriteText(board.HostPath("C:\\WILDMAIL\\AREAS.LST"), "C:\\WILDMAIL\\AREAS.BBS\r\nC:\\WILDMAIL\\ECHOES.BBS\r\n");
  testing::WriteText(board.HostPath("C:\\WC30\\TNET.LST"), "C:\\WC30\\TNET.CFG\r\n");
}

TEST(Transaction, UndoPutsBackEveryByteAndOnlyOnce) {
  for (const bool lists : {false, true}) {
    SCOPED_TRACE(lists ? "AREASFILE and TNETFILE lists" : "AREAS and TNET");
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
    if (lists) UseLists(board);
    const BoardFiles before = Snapshot(dir.path());
    RunUntil(dir.path(), -1, false);
    const BoardFiles complete = Snapshot(dir.path());
    ASSERT_NE(before, complete);
    if (lists) {
      ASSERT_NE(complete.at("WILDMAIL/ECHOES.BBS"), before.at("WILDMAIL/ECHOES.BBS"));
      ASSERT_TRUE(complete.contains("WILDMAIL/ECHOES.BKZ"));
    }

    const auto undo = [&](bool yes, bool can_ask, const std::string& answer, std::string* said = nullptr) {
      DosFiles files;
      files.drives().Map('C', dir.path());
      std::istringstream in(answer);
      std::ostringstream out;
      const int code = RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {yes, can_ask});
      if (said) *said = out.str();
      return code;
    };
    // No terminal and no --yes; a "no": nothing changes.
    EXPECT_EQ(undo(false, false, ""), 2);
    EXPECT_EQ(undo(false, true, "n\n"), 1);
    EXPECT_EQ(Snapshot(dir.path()), complete);

    std::string said;
    EXPECT_EQ(undo(false, true, "y\n", &said), 0) << said;
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
    EXPECT_EQ(undo(true, false, "", &said), 1);
    EXPECT_NE(said.find("Nothing to undo"), std::string::npos) << said;
  }
}

TEST(Transaction, UndoIsRefusedOnceTheBoardHasBeenUsed) {
  // A file the run rewrote, changed in place; and a message file under a name that did
  // not exist before the run (its conference had no .CRC), replaced by a new file as a
  // message packer would.
  for (const bool made_by_rename : {false, true}) {
    SCOPED_TRACE(made_by_rename ? "a message file under a name the run made" : "CONFDESC.DAT");
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
    const BoardFiles before = Snapshot(dir.path());
    RunUntil(dir.path(), -1, false);
    std::string used_name = "WC30/CONFDESC.DAT";
    if (made_by_rename) {
      used_name.clear();
      for (const auto& [name, bytes] : Snapshot(dir.path())) {
        if (!before.contains(name) && name.find("MSG") != std::string::npos) used_name = name;
      }
      ASSERT_FALSE(used_name.empty()) << "the sample board has no conference without a message file";
      const fs::path replacement = dir.path() / "NEW.TMP";
      testing::WriteText(replacement, "new messages");
      fs::rename(replacement, dir.path() / used_name);
    } else {
      std::ofstream(dir.path() / used_name, std::ios::app) << "x";
    }
    const BoardFiles used = Snapshot(dir.path());
    DosFiles files;
    files.drives().Map('C', dir.path());
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false}), 1);
    EXPECT_NE(UpperCaseCp437(out.str()).find(UpperCaseCp437(fs::path(used_name).filename().string())), std::string::npos)
        << out.str();
    EXPECT_EQ(testing::ChangedFiles(used, Snapshot(dir.path())), std::vector<std::string>{}) << out.str();
  }
}

}  // namespace
}  // namespace talvorn
