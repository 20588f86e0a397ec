// On Windows the files another program holds are found by the sharing its opens allow:
// the C library's opens (DOSBox's, vDos's) and exclusive ones are named, this process's
// own opens through the seam, which share everything, are not.
#include "platform/file_holders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

class Handle {
 public:
  Handle(const fs::path& path, DWORD share)
      : handle_(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Handle() {
    if (ok()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

std::vector<std::pair<size_t, std::string>> Held(const std::vector<fs::path>& directories) {
  const FileHolders found = FindFileHolders(directories);
  EXPECT_TRUE(found.unreadable.empty()) << found.unreadable;
  std::vector<std::pair<size_t, std::string>> held;
  for (const FileHolder& holder : found.holders) {
    EXPECT_EQ(holder.process, 0);
    EXPECT_TRUE(holder.open);
    held.emplace_back(holder.directory, holder.name);
  }
  return held;
}

TEST(FileHoldersWin32, NamesTheFilesAnotherOpenKeepsFromBeingRenamed) {
  testing::TempDir dir;
  const fs::path board = dir.path() / "WC30";
  const fs::path mail = dir.path() / "MAIL";
  fs::create_directories(board / "SUB");
  fs::create_directories(mail);
  for (const char* name : {"ALLUSERS.DAT", "CONFDESC.DAT", "NODEINFO.DAT", "TALVORN.LCK", "MAKEWILD.DAT"}) {
    testing::WriteText(board / name, std::string(name) + "\r\n");
  }
  testing::WriteText(board / "SUB" / "INNER.DAT", "inner\r\n");
  testing::WriteText(mail / "AREAS.BBS", "areas\r\n");
  fs::permissions(board / "MAKEWILD.DAT", fs::perms::owner_write, fs::perm_options::remove);  // read-only
  const fs::file_time_type written = fs::last_write_time(board / "CONFDESC.DAT");

  const std::vector<fs::path> directories{board, mail, dir.path() / "NONE", dir.path() / "wc30"};
  EXPECT_TRUE(Held(directories).empty());
  {
    std::ofstream c_library(board / "ALLUSERS.DAT", std::ios::app);
    ASSERT_TRUE(c_library.is_open());
    const Handle exclusive(mail / "AREAS.BBS", 0);
    ASSERT_TRUE(exclusive.ok());
    const Handle shared_reading(board / "NODEINFO.DAT", FILE_SHARE_READ);
    ASSERT_TRUE(shared_reading.ok());
    // As this process holds its lock; and a file of a directory below, not asked about.
    const os::Handle lock = os::OpenPath(board / "TALVORN.LCK", os::Open::kReadWrite);
    ASSERT_NE(lock, os::kNoHandle);
    const Handle inner(board / "SUB" / "INNER.DAT", 0);
    ASSERT_TRUE(inner.ok());

    const std::vector<std::pair<size_t, std::string>> expected{
        {0, "ALLUSERS.DAT"}, {0, "NODEINFO.DAT"}, {1, "AREAS.BBS"}};
    EXPECT_EQ(Held(directories), expected);
    os::Close(lock);
  }
  // Once they are let go nothing is held, and the probe held nothing itself nor changed
  // any file.
  EXPECT_TRUE(Held(directories).empty());
  EXPECT_TRUE(Handle(board / "CONFDESC.DAT", 0).ok());
  EXPECT_EQ(testing::ReadText(board / "CONFDESC.DAT"), "CONFDESC.DAT\r\n");
  EXPECT_EQ(fs::last_write_time(board / "CONFDESC.DAT"), written);
  EXPECT_TRUE(fs::exists(board / "MAKEWILD.DAT"));
  fs::permissions(board / "MAKEWILD.DAT", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace talvorn
