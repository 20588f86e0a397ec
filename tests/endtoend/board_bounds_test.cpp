// Whole runs on boards that would aim the run off the board or past the disk's room: a
// link at a temporary name, at the log or at a board file, a conference's MessagePath
// spelled from the host's root, relative or climbing, an area or TNet list naming a file
// that is not its own, and a file system full by blocks or by entries. Each run stops
// before the first change with a report that names the file (the few that are harmless
// go on), and nothing outside the board, nor in the directory the program was started
// from, is ever touched.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbsfiles/confdesc_layout.h"
#include "app/exit_codes.h"
#include "app/list/run_sequence.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::FaultFiles;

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

// Message files of the deleted conference 3 and the moved conference 8, what a move to 1
// would overwrite, and a file for links and lists to aim at.
void PutPreciousFiles(const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* name : {"MSG003.DAT", "MSG003.DIA", "ORIGIN.003", "MSG008.DAT", "MSG001.DAT", "ORIGIN.001",
                           "precious"}) {
    testing::WriteText(dir / name, std::string("precious ") + name + "\r\n");
  }
}

std::string DosSpelling(const fs::path& host) {
  std::string path = host.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

const std::string kWc = "C:\\WC30\\";
const std::string kWm = "C:\\WILDMAIL\\";

// What a row works with.
struct Scene {
  const sample::SampleBoard& board;
  fs::path outside;     // off the board, holding precious files
  fs::path started_in;  // the current directory of the run, holding the same
  FaultFiles& files;

  fs::path Host(const std::string& dos_name) const { return board.HostPath(dos_name); }
  void MessagePaths(const std::string& path) const {
    if (path.empty()) {
      // A conference of no directory has no files; any left where it once kept them
      // would be in the way of the conferences that take its number, and stop the run.
      for (const int number : {3, 8}) {
        const fs::path old_dir = Host(board.conferences[static_cast<size_t>(number)].message_path);
        const std::string n = "00" + std::to_string(number);
        for (const auto& entry : fs::directory_iterator(old_dir)) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with("MSG" + n + ".") || name == "ORIGIN." + n) fs::remove(entry.path());
        }
      }
    }
    const fs::path confdesc = Host(kWc + "CONFDESC.DAT");
    SetMessagePath(confdesc, 3, path);
    SetMessagePath(confdesc, 8, path);
  }
  // TALVORN.CFG with AREASFILE and TNETFILE lists in place of AREAS and TNET.
  void Lists(const std::string& area_entries, const std::string& tnet_entries) const {
    std::string config;
    for (const std::string& line : board.config_lines) {
      if (line == "AREAS") {
        config += "AREASFILE " + kWm + "AREAS.LST\r\n";
      } else if (line == "TNET") {
        config += "TNETFILE " + kWc + "TNET.LST\r\n";
      } else {
        config += line + "\r\n";
      }
    }
    testing::WriteText(board.program_dir / "TALVORN.CFG", config);
    testing::WriteText(Host(kWm + "AREAS.LST"), kWm + "AREAS.BBS\r\n" + area_entries + "\r\n");
    testing::WriteText(Host(kWc + "TNET.LST"), kWc + "TNET.CFG\r\n" + tnet_entries + "\r\n");
  }
};

struct Case {
  const char* what;
  std::function<void(const Scene&)> plant;
  // What TALVORN.ERR says; the run stops before the first change.
  std::function<std::string(const Scene&)> expected;
  // The run goes on instead; `expected` then names what TALVORN.ERR holds, if anything.
  bool processed = false;
  // How a run that stops ends: TALVORN.CFG's checks find some before the board is read.
  int exit_code = kExitFatalReport;
};

std::function<std::string(const Scene&)> Says(const std::string& text) {
  return [text](const Scene&) { return text; };
}

std::vector<Case> Cases() {
  using S = const Scene&;
  return {
      // Links planted at names the run writes, each leading to a file outside.
      {"a link at a temporary name",
       [](S s) { fs::create_symlink(s.outside / "precious", s.Host(kWc + "CONFDESC.$$$")); },
       Says("Error opening: " + kWc + "CONFDESC.$$$")},
      {"a link at TNET.CFG's temporary name",
       [](S s) { fs::create_symlink(s.outside / "precious", s.Host(kWc + "TNET.$$$")); },
       Says("Error opening: " + kWc + "TNET.$$$")},
      // The log is not written through it, and its failure stops nothing.
      {"a link at TALVORN.LOG",
       [](S s) { fs::create_symlink(s.outside / "precious", s.board.program_dir / "TALVORN.LOG"); },
       [](S s) { return "Error opening: " + (s.board.program_dir / "TALVORN.LOG").string(); }, true},
      {"a board file that is a link leading outside",
       [](S s) {
         fs::rename(s.Host(kWm + "AREAS.BBS"), s.outside / "AREAS.BBS");
         fs::create_symlink(s.outside / "AREAS.BBS", s.Host(kWm + "AREAS.BBS"));
       },
       Says("Error opening: " + kWm + "AREAS.BBS")},
      // A MessagePath without a drive letter lies on the board whatever it spells.
      {"MessagePath: the outside directory spelled from the host's root",
       [](S s) { s.MessagePaths(DosSpelling(s.outside) + "\\"); },
       [](S s) { return "Error opening: " + DosSpelling(s.outside) + "\\"; }},
      {"MessagePath: relative, as a directory of the current one",
       [](S s) {
         PutPreciousFiles(s.started_in / "MSGS");
         s.MessagePaths("MSGS\\");
       },
       Says("Error opening: MSGS\\")},
      {"MessagePath: climbing out of the WILDCAT directory", [](S s) { s.MessagePaths("..\\..\\..\\outside\\"); },
       Says("Error opening: ..\\..\\..\\outside\\")},
      // Names no directory: no message files of those conferences are renamed or erased.
      {"MessagePath: empty", [](S s) { s.MessagePaths(""); }, Says(""), true},
      // Lists may only name files that are their own to rewrite.
      {"an area list naming CONFDESC.DAT", [](S s) { s.Lists(kWc + "CONFDESC.DAT", ""); },
       Says("Cannot update " + kWc + "CONFDESC.DAT (listed in " + kWm + "AREAS.LST): it is " + kWc +
            "CONFDESC.DAT, which the run also uses")},
      {"an area list naming TALVORN.CFG", [](S s) { s.Lists("C:\\TALVORN\\TALVORN.CFG", ""); },
       [](S s) {
         return "Cannot update C:\\TALVORN\\TALVORN.CFG (listed in " + kWm + "AREAS.LST): it is " +
                (s.board.program_dir / "TALVORN.CFG").string() + ", Talvorn's own file";
       }},
      {"an area list naming a file outside, spelled from the host's root",
       [](S s) { s.Lists(DosSpelling(s.outside / "precious"), ""); },
       [](S s) {
         const std::string name = DosSpelling(s.outside / "precious");
         return UpperCaseCp437(name) + " NOT FOUND!  " + name + " -> " + s.board.root.string();
       },
       false, kExitConfiguration},
      {"an area list naming a link to a file outside",
       [](S s) {
         fs::create_symlink(s.outside / "precious", s.Host(kWm + "ECHO.BBS"));
         s.Lists(kWm + "ECHO.BBS", "");
       },
       Says("Error opening: " + kWm + "ECHO.BBS")},
      {"one file in both lists", [](S s) { s.Lists("", kWm + "AREAS.BBS"); },
       Says("Cannot update " + kWm + "AREAS.BBS (listed in " + kWc + "TNET.LST): it is " + kWm +
            "AREAS.BBS, listed in " + kWm + "AREAS.LST too")},
      // The file system's own figures: 4 KiB blocks, too few of them or too few entries.
      {"a file system full by blocks",
       [](S s) { s.files.space = DosFiles::FileSystemSpace{0, 4096, 9, uint64_t{1} << 30}; },
       Says("Insufficient disk space for: " + kWc + "CONFDESC.$$$")},
      {"a file system full by entries",
       [](S s) { s.files.space = DosFiles::FileSystemSpace{0, 4096, uint64_t{1} << 30, 4}; },
       Says("Insufficient disk space for: " + kWc + "CONFDESC.$$$")},
  };
}

sample::BoardDescription Layout() {
  sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 5;
  layout.message_dirs = 2;
  layout.message_files = true;
  layout.seed = 3;
  return layout;
}

bool IsMessageFileName(std::string name) {
  name = UpperCaseCp437(name);
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return name.starts_with("MSG") || name.starts_with("ORIGIN");
}

TEST(BoardBounds, NothingOffTheBoardIsTouchedAndARunThatWouldStopStopsFirst) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    const fs::path drive = root.path() / "board";
    const sample::SampleBoard board = sample::MakeSampleBoard(drive, Layout());
    testing::FaultRun run(drive, OperatorKeys());
    run.console.EndInputAfterKeys();
    run.state.run.program_path = board.program_path;
    const Scene scene{board, root.path() / "outside", root.path() / "cwd", run.files};
    PutPreciousFiles(scene.outside);
    PutPreciousFiles(scene.started_in);
    c.plant(scene);
    const testing::BoardFiles outside_before = testing::SnapshotBoard(scene.outside);
    const testing::BoardFiles started_in_before = testing::SnapshotBoard(scene.started_in);
    testing::BoardFiles board_before = testing::SnapshotBoard(drive);

    int exit_code = -1;
    {
      const CurrentDirectory cwd(scene.started_in);
      run.files.recording = true;
      exit_code = RunTalvorn(run.state);
      run.files.recording = false;
    }

    EXPECT_EQ(testing::ChangedFiles(outside_before, testing::SnapshotBoard(scene.outside)),
              std::vector<std::string>{});
    EXPECT_EQ(testing::ChangedFiles(started_in_before, testing::SnapshotBoard(scene.started_in)),
              std::vector<std::string>{});
    const std::optional<fs::path> error_file = run.files.Resolve(run.state.run.error_file);
    const std::string errors = error_file && fs::exists(*error_file) ? testing::ReadText(*error_file) : std::string();
    const std::string expected = c.expected(scene);
    if (!expected.empty()) {
      EXPECT_NE(errors.find(expected), std::string::npos) << errors;
    }
    testing::BoardFiles board_after = testing::SnapshotBoard(drive);
    if (error_file) board_after.erase(fs::relative(*error_file, drive).string());
    if (!c.processed) {
      EXPECT_EQ(exit_code, c.exit_code);
      EXPECT_EQ(testing::ChangedFiles(board_before, board_after), std::vector<std::string>{});
      continue;
    }
    // A problem the run reported and went on from makes its exit code 1.
    EXPECT_EQ(exit_code, expected.empty() ? kExitOk : kExitNonFatalErrors);
    EXPECT_NE(testing::ChangedFiles(board_before, board_after), std::vector<std::string>{});
    if (expected.empty()) {
      EXPECT_EQ(errors, "");
    }
    // A conference without a message directory has no message files to move or erase.
    for (const FaultFiles::Call& call : run.files.calls) {
      if (call.op != FaultFiles::Op::kErase && call.op != FaultFiles::Op::kRename) continue;
      EXPECT_FALSE(IsMessageFileName(call.name) && call.name.find('\\') == std::string::npos &&
                   call.name.find('/') == std::string::npos)
          << call.name;
    }
  }
}

// A tmpfs of its own, mounted for the test: the disk cases on a file system that really
// counts blocks and entries.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const std::string& options) : at_(at) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (error_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::string& error() const { return error_; }
  struct statvfs Figures() const {
    struct statvfs figures {};
    ::statvfs(at_.c_str(), &figures);
    return figures;
  }

 private:
  fs::path at_;
  std::string error_;
};

// 150 area files of two lines each: a few hundred bytes in all, 150 blocks on the disk.
void ManySmallAreaFiles(const sample::SampleBoard& board) {
  std::string list;
  for (int i = 1; i <= 150; ++i) {
    const std::string name = kWm + "A" + std::to_string(1000 + i).substr(1) + ".BBS";
    testing::WriteText(board.HostPath(name), "; echo areas\r\n" + std::to_string(i % 12) + " ECHO" +
                                                 std::to_string(i) + " 1:2/3\r\n");
    list += name + "\r\n";
  }
  std::string config;
  for (const std::string& line : board.config_lines) config += (line == "AREAS" ? "AREASFILE " + kWm + "A.LST" : line) + "\r\n";
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
  testing::WriteText(board.HostPath(kWm + "A.LST"), list);
}

TEST(BoardBounds, ASmallFileSystemFullByBlocksOrByEntriesStopsTheRunFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; the seam's figures are tested as well";
  const struct {
    const char* what;
    std::string options;
    // Leaves the file system this full once the board is on it.
    std::function<void(const fs::path& drive, const SmallFileSystem& disk)> fill;
    std::string first_short;  // the start of the name the report gives
  } cases[] = {
      // 100 blocks left: the bytes fit many times over, the blocks do not.
      {"full by blocks", "size=4m,nr_inodes=4000",
       [](const fs::path& drive, const SmallFileSystem& disk) {
         const struct statvfs figures = disk.Figures();
         testing::WriteText(drive / "FILLER", std::string((figures.f_bavail - 100) * figures.f_frsize, 'x'));
       },
       kWm + "A"},
      // Five entries left: the lock takes one, and the first new file with the margin
      // needs five.
      {"full by entries", "size=4m,nr_inodes=1000",
       [](const fs::path& drive, const SmallFileSystem& disk) {
         fs::create_directory(drive / "FILLER");
         for (int i = 0; disk.Figures().f_favail > 5; ++i) testing::WriteText(drive / "FILLER" / std::to_string(i), "");
       },
       kWc + "CONFDESC.$$$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    const fs::path drive = root.path() / "board";
    SmallFileSystem disk(drive, c.options);
    if (!disk.error().empty()) GTEST_SKIP() << "tmpfs could not be mounted: " << disk.error();
    const sample::SampleBoard board = sample::MakeSampleBoard(drive, Layout());
    ManySmallAreaFiles(board);
    c.fill(drive, disk);
    testing::FaultRun run(drive, OperatorKeys());
    run.console.EndInputAfterKeys();
    run.state.run.program_path = board.program_path;
    testing::BoardFiles before = testing::SnapshotBoard(drive);

    EXPECT_EQ(RunTalvorn(run.state), kExitFatalReport);
    const std::optional<fs::path> error_file = run.files.Resolve(run.state.run.error_file);
    ASSERT_TRUE(error_file && fs::exists(*error_file));
    const std::string errors = testing::ReadText(*error_file);
    EXPECT_NE(errors.find("Insufficient disk space for: " + c.first_short), std::string::npos) << errors;
    testing::BoardFiles after = testing::SnapshotBoard(drive);
    after.erase(fs::relative(*error_file, drive).string());
    EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace talvorn
