// Other processes holding files of some directories: real ones, open, locked and only
// sitting there; and a made-up table for what real processes of this test cannot show
// (processes of other users, threads of the kernel, a lock that names no process).
#include "platform/file_holders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/holder_process.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::HolderProcess;

// (process, name, open, locked) of every holder, in the order given.
using Seen = std::vector<std::tuple<long, std::string, bool, bool>>;

Seen SeenOf(const FileHolders& found, const std::vector<fs::path>& directories) {
  Seen seen;
  for (const FileHolder& holder : found.holders) {
    seen.emplace_back(holder.process, (directories[holder.directory].filename() / holder.name).string(), holder.open,
                      holder.locked);
  }
  return seen;
}

struct TwoDirectories {
  TwoDirectories() {
    fs::create_directories(board / "MSGS");
    fs::create_directories(elsewhere);
    for (const fs::path& file : {board / "ALLUSERS.DAT", board / "NODEINFO.DAT", board / "AREAS.BBS",
                                 board / "MSGS" / "MSG001.DAT", elsewhere / "OTHER.DAT"}) {
      testing::WriteText(file, "data");
    }
  }
  testing::TempDir dir;
  fs::path board = dir.path() / "WC30";
  fs::path elsewhere = dir.path() / "ELSEWHERE";
};

TEST(FileHolders, NamesProcessesThatHoldFilesOpenOrLocked) {
  TwoDirectories dirs;
  const std::vector<fs::path> asked{dirs.board, dirs.board / "MSGS"};
  // Nothing held yet; this process's own descriptor never counts.
  const int own = ::open((dirs.board / "ALLUSERS.DAT").c_str(), O_RDONLY);
  ASSERT_GE(own, 0);
  EXPECT_EQ(SeenOf(FindFileHolders(asked), asked), Seen{});
  ::close(own);  // or the children would hold it too

  const HolderProcess open(dirs.board / "ALLUSERS.DAT", HolderProcess::Hold::kOpen);
  const HolderProcess locked(dirs.board / "MSGS" / "MSG001.DAT", HolderProcess::Hold::kFcntlLock);
  const HolderProcess lock_only(dirs.board / "AREAS.BBS", HolderProcess::Hold::kFlockPassedOn);
  const HolderProcess sitting(dirs.board, HolderProcess::Hold::kCurrentDirectory);
  const HolderProcess other(dirs.elsewhere / "OTHER.DAT", HolderProcess::Hold::kOpen);

  const FileHolders found = FindFileHolders(asked);
  Seen expected{{open.pid(), "WC30/ALLUSERS.DAT", true, false},
                {locked.pid(), "MSGS/MSG001.DAT", true, true},
                {lock_only.pid(), "WC30/AREAS.BBS", false, true},
                {lock_only.partner(), "WC30/AREAS.BBS", true, false}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SeenOf(found, asked), expected);
  for (const FileHolder& holder : found.holders) {
    // Forked from this test, they carry its name.
    EXPECT_TRUE(std::string("platform_tests").starts_with(holder.command)) << holder.command;
    struct stat info {};
    ASSERT_EQ(::stat((asked[holder.directory] / holder.name).c_str(), &info), 0);
    EXPECT_EQ(holder.device, info.st_dev);
    EXPECT_EQ(holder.inode, info.st_ino);
  }
  EXPECT_TRUE(found.unreadable.empty());
}

// A table of processes as /proc lays it out, for what this test's own children cannot
// be: another user's, the kernel's.
struct FakeTable {
  explicit FakeTable(const fs::path& root) : root(root) { fs::create_directories(root); }
  void Process(long pid, const std::string& command, bool readable, bool kernel_thread) {
    const fs::path dir = root / std::to_string(pid);
    fs::create_directories(dir);
    testing::WriteText(dir / "comm", command + "\n");
    testing::WriteText(dir / "stat", std::to_string(pid) + " (" + command + ") S 2 0 0 0 -1 " +
                                         (kernel_thread ? "2129984" : "4194560") + " 0 0 0\n");
    // Descriptors that cannot be listed, as another user's are.
    if (readable) {
      fs::create_directories(dir / "fd");
    } else {
      testing::WriteText(dir / "fd", "");
    }
  }
  static std::string LockPlace(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    char text[64];
    std::snprintf(text, sizeof text, "%02x:%02x:%lu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    return text;
  }
  fs::path root;
};

TEST(FileHolders, ReadsLocksAndSaysWhatItCouldNotLookAt) {
  TwoDirectories dirs;
  const std::vector<fs::path> asked{dirs.board};
  FakeTable table(dirs.dir.path() / "proc");
  table.Process(100, "dosbox", false, false);
  table.Process(101, "kworker/0:1", false, true);
  table.Process(102, "bash", true, false);
  testing::WriteText(
      table.root / "locks",
      "1: POSIX  ADVISORY  WRITE 100 " + FakeTable::LockPlace(dirs.board / "ALLUSERS.DAT") + " 0 EOF\n" +
          "2: -> FLOCK  ADVISORY  WRITE 102 " + FakeTable::LockPlace(dirs.board / "NODEINFO.DAT") + " 0 EOF\n" +
          "3: OFDLCK ADVISORY  READ  -1 " + FakeTable::LockPlace(dirs.board / "AREAS.BBS") + " 0 EOF\n" +
          "4: POSIX  ADVISORY  WRITE 100 " + FakeTable::LockPlace(dirs.elsewhere / "OTHER.DAT") + " 0 EOF\n" +
          "5: POSIX  ADVISORY  WRITE 77 " + FakeTable::LockPlace(dirs.board / "ALLUSERS.DAT") + " 0 EOF\n" +
          "6: garbled\n");

  const FileHolders found = FindFileHolders(asked, {table.root, 77});
  // The lock of no named process (and of one that has ended) is still a lock on the
  // board; the running process's own (77) is not.
  EXPECT_EQ(SeenOf(found, asked), (Seen{{0, "WC30/AREAS.BBS", false, true},
                                        {100, "WC30/ALLUSERS.DAT", false, true},
                                        {102, "WC30/NODEINFO.DAT", false, true}}));
  EXPECT_EQ(found.holders[1].command, "dosbox");
  // The kernel's threads are passed by in silence; the other user's process is counted.
  EXPECT_EQ(found.unseen, 1u);
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(found.unseen_users, std::vector<std::string>{user->pw_name});

  const FileHolders none = FindFileHolders(asked, {dirs.dir.path() / "no-proc", 0});
  EXPECT_NE(none.unreadable.find("no-proc"), std::string::npos);
  EXPECT_TRUE(none.holders.empty());
}

}  // namespace
}  // namespace talvorn
