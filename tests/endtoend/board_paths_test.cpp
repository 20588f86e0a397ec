// A conference's MessagePath without a drive letter stays on the board: spelled from the
// host's root, climbing with "..", or empty, it never reaches files outside the mapped
// drive nor the directory the program was started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conferences/confdesc_layout.h"
#include "driver/exit_codes.h"
#include "driver/run_sequence.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Delete 3, clear 5, tag 8 and 9 and move them in front of 1, process.
std::vector<KeyWord> OperatorKeys() {
  std::vector<KeyWord> keys = {kKeyRight, kKeyRight, kKeyRight, 0x2000, kKeyRight, 0x2E00, kKeyRight,
                               kKeyRight, kKeySpace, kKeySpace, kKeyHome,  kKeyRight, 0x1700, kKeyF10};
  keys.insert(keys.end(), 10, kKeyEnter);
  return keys;
}

// Restores the current directory, which the run must never resolve a name against.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~CurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

void SetMessagePath(const fs::path& confdesc, int conference, const std::string& path) {
  std::string bytes = testing::ReadText(confdesc);
  const size_t at = static_cast<size_t>(conference) * confdesc::kRecordSize + confdesc::kMessagePathOffset;
  bytes[at] = static_cast<char>(path.size());
  bytes.replace(at + 1, path.size(), path);
  testing::WriteText(confdesc, bytes);
}

// Message files of the deleted conference 3 and the moved conference 8, and what a move
// to 1 would overwrite.
void PutMessageFiles(const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* name : {"MSG003.DAT", "MSG003.DIA", "ORIGIN.003", "MSG008.DAT", "MSG001.DAT", "ORIGIN.001"}) {
    testing::WriteText(dir / name, std::string("precious ") + name);
  }
}

TEST(BoardPaths, MessagePathsWithoutDriveNeverLeaveTheBoard) {
  const struct {
    const char* what;
    std::function<std::string(const fs::path& outside)> message_path;
    bool processed;
  } cases[] = {
      {"the host's directory spelled from the root",
       [](const fs::path& outside) {
         std::string path = outside.string() + "/";
         std::replace(path.begin(), path.end(), '/', '\\');
         return path;
       },
       false},
      {"a directory of the host's root", [](const fs::path&) { return std::string("\\tmp\\outside\\"); }, false},
      {"climbing out of the WILDCAT directory", [](const fs::path&) { return std::string("..\\..\\..\\x\\"); }, false},
      {"empty: no message files at all", [](const fs::path&) { return std::string(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    const fs::path drive = root.path() / "board";
    const fs::path outside = root.path() / "outside";
    const fs::path started_in = root.path() / "cwd";
    const sample::SampleBoard board = sample::MakeSampleBoard(drive, [] {
      sample::BoardDescription layout;
      layout.conferences = 12;
      layout.users = 5;
      layout.message_dirs = 2;
      layout.message_files = true;
      layout.seed = 3;
      return layout;
    }());
    PutMessageFiles(outside);
    PutMessageFiles(started_in);
    const std::string message_path = c.message_path(outside);
    if (message_path.empty()) {
      // A conference of no directory has no files; any left where it once kept them would
      // be in the way of the conferences that take its number, and stop the run.
      for (const int number : {3, 8}) {
        const fs::path old_dir = board.HostPath(board.conferences[number].message_path);
        const std::string n = (number < 10 ? "00" : "0") + std::to_string(number);
        for (const auto& entry : fs::directory_iterator(old_dir)) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with("MSG" + n + ".") || name == "ORIGIN." + n) fs::remove(entry.path());
        }
      }
    }
    const fs::path confdesc = board.HostPath(board.wildcat_dir + "CONFDESC.DAT");
    SetMessagePath(confdesc, 3, message_path);
    SetMessagePath(confdesc, 8, message_path);
    const testing::BoardFiles outside_before = testing::SnapshotBoard(outside);
    const testing::BoardFiles started_in_before = testing::SnapshotBoard(started_in);
    testing::BoardFiles board_before = testing::SnapshotBoard(drive);

    const CurrentDirectory cwd(started_in);
    testing::FaultRun run(drive, OperatorKeys());
    run.console.EndInputAfterKeys();
    run.state.program_path = board.program_path;
    run.files.recording = true;
    // Refused before any change with a fatal report, or processed.
    EXPECT_EQ(RunTalvorn(run.state), c.processed ? kExitOk : kExitFatalReport);

    EXPECT_EQ(testing::ChangedFiles(outside_before, testing::SnapshotBoard(outside)), std::vector<std::string>{});
    EXPECT_EQ(testing::ChangedFiles(started_in_before, testing::SnapshotBoard(started_in)),
              std::vector<std::string>{});
    const std::string errors = testing::ReadText(*run.files.Resolve(run.state.error_file));
    testing::BoardFiles board_after = testing::SnapshotBoard(drive);
    board_before.erase("talvorn.err");
    board_after.erase("TALVORN.ERR");
    board_after.erase("talvorn.err");
    if (!c.processed) {
      // The directory is not on the board: the run stops before anything changes.
      EXPECT_NE(errors.find("Error opening: " + message_path), std::string::npos) << errors;
      EXPECT_EQ(testing::ChangedFiles(board_before, board_after), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(errors, "");
    EXPECT_NE(testing::ChangedFiles(board_before, board_after), std::vector<std::string>{});
    for (const testing::FaultFiles::Call& call : run.files.calls) {
      if (call.op != testing::FaultFiles::Op::kErase && call.op != testing::FaultFiles::Op::kRename) continue;
      EXPECT_NE(call.name.substr(0, 2), "ms") << call.name;  // a message file of no directory
      EXPECT_NE(call.name.substr(0, 2), "MS") << call.name;
      EXPECT_NE(call.name.substr(0, 3), "ori") << call.name;
      EXPECT_NE(call.name.substr(0, 3), "ORI") << call.name;
    }
  }
}

}  // namespace
}  // namespace talvorn
