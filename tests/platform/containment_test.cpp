// Whether a name stays within the mapped drives once symbolic links are followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteText;
using Kind = Containment::Kind;

// Drive C: a plain directory; drive D: a link to a directory; files and links of every
// kind in C:, and a precious file outside both.
class ContainmentTest : public ::testing::Test {
 protected:
  ContainmentTest() : root_(fs::canonical(temp_.path())) {
    fs::create_directories(root_ / "c" / "WC30");
    fs::create_directories(root_ / "c" / "OTHER");
    fs::create_directories(root_ / "d-real");
    fs::create_directories(root_ / "outside");
    WriteText(root_ / "outside" / "precious", "precious");
    WriteText(root_ / "c" / "WC30" / "CONFDESC.DAT", "x");
    WriteText(root_ / "c" / "OTHER" / "FILE", "x");
    WriteText(root_ / "d-real" / "X", "x");
    fs::create_directory_symlink(root_ / "d-real", root_ / "d");
    const fs::path wc = root_ / "c" / "WC30";
    fs::create_symlink(root_ / "outside" / "precious", wc / "LINK.$$$");
    fs::create_symlink(root_ / "outside" / "nothing", wc / "DANGLING.$$$");
    fs::create_symlink("../../outside/precious", wc / "UP.$$$");
    fs::create_symlink("../OTHER/FILE", wc / "INSIDE.LNK");
    fs::create_symlink(root_ / "d-real" / "X", wc / "TO_D.LNK");
    fs::create_symlink(root_ / "d" / "MISSING", wc / "TO_D_NEW.LNK");
    fs::create_symlink(wc / "LOOP", wc / "LOOP");
    fs::create_directory_symlink(root_ / "outside", root_ / "c" / "MSGS");
    // A relative link in a linked directory climbs from where the directory really is.
    fs::create_symlink("../outside/precious", root_ / "d-real" / "UP");
    drives_.Map('C', root_ / "c");
    drives_.Map('D', root_ / "d");
  }

  TempDir temp_;
  fs::path root_;
  DriveMap drives_;
};

TEST_F(ContainmentTest, JudgesWhereLinksLead) {
  const struct {
    const char* path;  // under the test's root
    Kind expected;
  } cases[] = {
      {"c/WC30/CONFDESC.DAT", Kind::kInside},
      {"c/WC30/NEW.$$$", Kind::kInside},          // not made yet: its directory counts
      {"c/NEWDIR/SUB/FILE.TXT", Kind::kInside},   // nor its directories
      {"c/WC30/", Kind::kInside},
      {"c", Kind::kInside},
      {"c/WC30/INSIDE.LNK", Kind::kInside},       // a link to elsewhere on a drive
      {"c/WC30/TO_D.LNK", Kind::kInside},         // ... on another drive
      {"c/WC30/TO_D_NEW.LNK", Kind::kInside},     // ... to a name not made yet
      {"d/X", Kind::kInside},                     // a drive that is itself a link
      {"d/NEW", Kind::kInside},
      {"d-real/X", Kind::kInside},                // the drive's directory as it really is
      {"c/WC30/LINK.$$$", Kind::kLinkOutside},
      {"c/WC30/DANGLING.$$$", Kind::kLinkOutside},  // would create the file outside
      {"c/WC30/UP.$$$", Kind::kLinkOutside},
      {"c/WC30/LOOP", Kind::kLinkOutside},
      {"c/MSGS/MSG001.DAT", Kind::kLinkOutside},  // a directory link leading out
      {"c/MSGS/", Kind::kLinkOutside},
      {"d/UP", Kind::kLinkOutside},
      {"outside/precious", Kind::kOutsideDrives},
      {"outside/NEW", Kind::kOutsideDrives},
      {"", Kind::kOutsideDrives},  // the root itself
  };
  ContainmentCheck check(drives_);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    const fs::path path = root_ / row.path;
    EXPECT_EQ(check.Check(path).kind, row.expected);
    EXPECT_EQ(ContainmentOf(drives_, path).kind, row.expected);  // nothing remembered differs
  }
  EXPECT_EQ(check.Check("/").kind, Kind::kOutsideDrives);
  EXPECT_EQ(Containment{Kind::kOutsideDrives}.Why(), "outside the mapped drives");
  EXPECT_EQ(Containment{Kind::kLinkOutside}.Why(), "a link leading outside");
  EXPECT_EQ(Containment{Kind::kInside}.Why(), "");
  EXPECT_EQ(testing::ReadText(root_ / "outside" / "precious"), "precious");
}

// Through the seam: DOS names, held directories or not, and the program's own files.
TEST_F(ContainmentTest, DosFilesJudgesDosNames) {
  DosFiles files(drives_);
  files.SetBoard("C:\\WC30\\", {(root_ / "outside" / "TALVORN.LOG").string()});
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    std::optional<DosFiles::Hold> hold;
    if (held) hold.emplace(files);
    EXPECT_TRUE(files.CheckContainment("C:\\WC30\\confdesc.dat").inside());
    EXPECT_TRUE(files.CheckContainment("confdesc.$$$").inside());
    EXPECT_EQ(files.CheckContainment("link.$$$").kind, Kind::kLinkOutside);
    EXPECT_EQ(files.CheckContainment("\\msgs\\msg005.dat").kind, Kind::kLinkOutside);
    EXPECT_EQ(files.CheckContainment("E:\\X").kind, Kind::kOutsideDrives);  // not mapped
    EXPECT_EQ(files.CheckContainment("").kind, Kind::kOutsideDrives);
    // The sysop chose where TALVORN.LOG lives.
    EXPECT_TRUE(files.CheckContainment((root_ / "outside" / "TALVORN.LOG").string()).inside());
  }
}

}  // namespace
}  // namespace talvorn
