#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/dos_files.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The directory's files and their contents, for comparing before and after.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    entries.push_back(entry.path().filename().string() + "=" + ReadText(entry.path()));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct Case {
  const char* name;
  std::optional<std::string> source;  // content of CONFDESC.$$$ (on disk as confdesc.$$$)
  std::optional<std::string> target;  // content of CONFDESC.DAT
  std::vector<std::string> after;
};

TEST(ReplaceFile, Moves) {
  const std::vector<Case> cases = {
      {"both present", "new", "old", {"CONFDESC.DAT=new"}},
      {"no target", "new", std::nullopt, {"CONFDESC.DAT=new"}},
      // A stale plan must never cost the file that holds the name.
      {"source missing: the target stays", std::nullopt, "old", {"CONFDESC.DAT=old"}},
      {"neither", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path wc = dir.path() / "WC30";
    fs::create_directories(wc);
    if (c.source) WriteText(wc / "confdesc.$$$", *c.source);
    if (c.target) WriteText(wc / "CONFDESC.DAT", *c.target);
    DosFiles files;
    files.drives().Map('C', dir.path());
    ReplaceFile(files, "C:\\WC30\\CONFDESC.$$$", "c:\\wc30\\confdesc.dat", "TALVORN.UND");
    EXPECT_EQ(Listing(wc), c.after);
    // What held the name is kept aside, never erased.
    if (c.source && c.target) {
      EXPECT_EQ(Listing(wc / "TALVORN.UND"), std::vector<std::string>{"CONFDESC.DAT=" + *c.target});
    }
  }
}

// The two moves of a rewrite: the file becomes the backup, the new file takes its name.
TEST(ReplaceFile, BackupThenNewFile) {
  TempDir dir;
  const fs::path wc = dir.path() / "WC30";
  fs::create_directories(wc);
  WriteText(wc / "CONFDESC.DAT", "current");
  WriteText(wc / "CONFDESC.BKZ", "previous backup");
  WriteText(wc / "CONFDESC.$$$", "new");
  DosFiles files;
  files.drives().Map('C', dir.path());
  ReplaceFile(files, "C:\\WC30\\CONFDESC.DAT", "C:\\WC30\\CONFDESC.BKZ", "TALVORN.UND");
  ReplaceFile(files, "C:\\WC30\\CONFDESC.$$$", "C:\\WC30\\CONFDESC.DAT", "TALVORN.UND");
  EXPECT_EQ(Listing(wc), (std::vector<std::string>{"CONFDESC.BKZ=current", "CONFDESC.DAT=new"}));
  EXPECT_EQ(Listing(wc / "TALVORN.UND"), std::vector<std::string>{"CONFDESC.BKZ=previous backup"});
}

TEST(ReplaceFile, AcrossDirectories) {
  TempDir dir;
  fs::create_directories(dir.path() / "A");
  fs::create_directories(dir.path() / "B");
  WriteText(dir.path() / "A" / "MSG001.DAT", "one");
  DosFiles files;
  files.drives().Map('C', dir.path());
  ReplaceFile(files, "C:\\A\\MSG001.DAT", "C:\\B\\MSG000.DAT", "TALVORN.UND");
  EXPECT_TRUE(Listing(dir.path() / "A").empty());
  EXPECT_EQ(Listing(dir.path() / "B"), (std::vector<std::string>{"MSG000.DAT=one"}));
}

// A read-only backup counts as absent and is not erased; the rename onto it must fail
// rather than replace it, and nothing is lost.
TEST(ReplaceFile, ReadOnlyTargetStopsTheRun) {
  TempDir dir;
  const fs::path wc = dir.path() / "WC30";
  fs::create_directories(wc);
  WriteText(wc / "CONFDESC.DAT", "current");
  WriteText(wc / "CONFDESC.BKZ", "protected backup");
  fs::permissions(wc / "CONFDESC.BKZ",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  DosFiles files;
  files.drives().Map('C', dir.path());
  try {
    ReplaceFile(files, "C:\\WC30\\CONFDESC.DAT", "C:\\WC30\\CONFDESC.BKZ", "TALVORN.UND");
    FAIL() << "expected an unexpected failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.code, EEXIST);
  }
  EXPECT_EQ(Listing(wc),
            (std::vector<std::string>{"CONFDESC.BKZ=protected backup", "CONFDESC.DAT=current"}));
}

}  // namespace
}  // namespace talvorn
