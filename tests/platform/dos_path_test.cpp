#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteText;

// Restores the current directory, which a test changes to resolve relative names.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~CurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// A drive C: whose entries differ from the DOS names in letter case.
class DosPathTest : public ::testing::Test {
 protected:
  DosPathTest() : root_(fs::canonical(temp_.path())), c_(root_ / "c") {
    fs::create_directories(c_ / "wc30");
    fs::create_directories(c_ / "Msgs");
    fs::create_directories(c_ / "both");
    WriteText(c_ / "wc30" / "CONFDESC.DAT", "x");
    WriteText(c_ / "wc30" / "makewild.dat", "x");
    WriteText(c_ / "both" / "abc.txt", "x");
    WriteText(c_ / "both" / "Abc.txt", "x");
    WriteText(c_ / "both" / "ABC.TXT", "x");
    WriteText(c_ / "both" / "xyz.txt", "x");
    WriteText(c_ / "both" / "xYz.txt", "x");
    WriteText(c_ / "\x9a" "ber", "x");  // CP437 capital U umlaut
    drives_.Map('c', c_);
  }

  TempDir temp_;
  fs::path root_;
  fs::path c_;
  DriveMap drives_;
};

struct PathCase {
  const char* dos_name;
  std::optional<std::string> expected;  // relative to the test's root; none: no path
};

TEST_F(DosPathTest, ResolvesDriveNames) {
  const PathCase cases[] = {
      {"C:\\WC30\\confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"c:/wc30/CONFDESC.DAT", "c/wc30/CONFDESC.DAT"},
      {"C:\\wc30/ConfDesc.Dat", "c/wc30/CONFDESC.DAT"},
      {"C:\\WC30\\MAKEWILD.DAT", "c/wc30/makewild.dat"},
      {"C:WC30\\confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"C:\\msgs\\msg001.dat", "c/Msgs/MSG001.DAT"},
      {"C:\\wc30\\new.$$$", "c/wc30/NEW.$$$"},
      {"C:\\newdir\\sub\\file.txt", "c/NEWDIR/SUB/FILE.TXT"},
      {"C:\\both\\abc.txt", "c/both/abc.txt"},  // an exact match wins
      {"C:\\both\\Abc.txt", "c/both/Abc.txt"},
      {"C:\\both\\aBc.TxT", "c/both/ABC.TXT"},  // then the upper-case spelling
      {"C:\\both\\XYZ.TXT", "c/both/xYz.txt"},  // then the first in byte order
      {"C:\\\x81" "BER", "c/\x9a" "ber"},         // accented letters match their capitals
      {"C:\\\x84rger.txt", "c/\x8eRGER.TXT"},
      {"C:\\wc30\\.\\..\\WC30\\confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"C:\\..\\..\\wc30\\confdesc.dat", "c/wc30/CONFDESC.DAT"},  // no way above the drive
      {"C:\\gone\\..\\wc30", "c/wc30"},
      {"C:", "c"},
      {"C:\\", "c"},
      {"C:\\\\wc30\\\\", "c/wc30/"},
      {"C:\\WC30\\", "c/wc30/"},
      {"D:\\WC30\\CONFDESC.DAT", std::nullopt},
      {"d:", std::nullopt},
  };
  for (const PathCase& row : cases) {
    SCOPED_TRACE(row.dos_name);
    const auto resolved = ResolveDosPath(drives_, row.dos_name);
    if (!row.expected) {
      EXPECT_FALSE(resolved.has_value()) << *resolved;
      continue;
    }
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->string(), (root_ / *row.expected).string());
  }
  // Cut at the NUL, the name would be another file's.
  WriteText(c_ / "wc30" / "CONF", "x");
  EXPECT_FALSE(ResolveDosPath(drives_, std::string("C:\\wc30\\conf\0.dat", 17)).has_value());
}

// The program's own files are host paths: relative to the current directory or from the
// host's root, found as DOS names are.
TEST_F(DosPathTest, ResolvesHostPaths) {
  const CurrentDirectory cwd(c_);
  // A rooted name spelled from the host's root, with the separators DOS uses.
  std::string rooted = (c_ / "WC30" / "confdesc.dat").string();
  std::replace(rooted.begin(), rooted.end(), '/', '\\');
  const struct {
    std::string host_name;
    std::string expected;
  } cases[] = {
      {"", "c"},
      {"wc30\\confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {".\\WC30/confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"talvorn.err", "c/TALVORN.ERR"},
      {"..\\C\\Wc30", "c/wc30"},  // a relative name may leave the current directory
      {"..\\c\\..\\new", "NEW"},
      {"c:x", "c/C:X"},  // no drive letters here
      {rooted, "c/wc30/CONFDESC.DAT"},
      {(c_ / "wc30" / "CONFDESC.DAT").string(), "c/wc30/CONFDESC.DAT"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.host_name);
    const auto resolved = ResolveHostPath(row.host_name);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->string(), (root_ / row.expected).lexically_normal().string());
  }
  EXPECT_EQ(ResolveHostPath("\\..\\..")->string(), "/");
}

// A DOS name without a drive stays on the board whatever the current directory: on the
// WILDCAT directory's drive, from its root or from the WILDCAT directory.
TEST_F(DosPathTest, NamesWithoutDriveStayOnTheBoard) {
  fs::create_directories(root_ / "elsewhere");
  const CurrentDirectory cwd(root_ / "elsewhere");
  fs::create_directories(root_ / "d" / "BBS");
  drives_.Map('D', root_ / "d");
  const struct {
    const char* wildcat;
    const char* dos_name;
    std::optional<std::string> expected;
  } cases[] = {
      {"C:\\WC30\\", "msgs\\msg001.dat", "c/wc30/MSGS/MSG001.DAT"},
      {"C:\\WC30\\", "\\msgs\\msg001.dat", "c/Msgs/MSG001.DAT"},
      {"C:\\WC30\\", "/msgs/", "c/Msgs/"},
      {"C:\\WC30\\", "..\\x\\", "c/X/"},
      {"C:\\WC30\\", "..\\..\\..\\x\\", "c/X/"},  // ".." stops at the drive's directory
      {"C:\\WC30\\", "\\..\\tmp\\outside\\", "c/TMP/OUTSIDE/"},
      {"C:\\WC30\\", "\\tmp\\outside\\", "c/TMP/OUTSIDE/"},
      {"C:\\WC30\\", ".", "c/wc30"},
      {"C:\\WC30\\", "", std::nullopt},  // names no directory
      {"C:WC30\\", "confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"\\WC30\\", "confdesc.dat", "c/wc30/CONFDESC.DAT"},  // drive C: when WILDCAT names none
      {"WC30\\", "confdesc.dat", "c/wc30/CONFDESC.DAT"},
      {"D:\\BBS\\", "msgs\\", "d/BBS/MSGS/"},
      {"D:\\BBS\\", "\\", "d"},
      {"E:\\BBS\\", "msgs\\", std::nullopt},  // a drive that is not mapped
      {"C:\\WC30\\", "D:\\bbs", "d/BBS"},     // a drive letter is taken as given
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.wildcat) + " " + row.dos_name);
    const auto resolved = ResolveDosPath(drives_, row.dos_name, BoardBaseOf(row.wildcat));
    if (!row.expected) {
      EXPECT_FALSE(resolved.has_value()) << *resolved;
      continue;
    }
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->string(), (root_ / *row.expected).string());
  }
}

TEST(DriveMapTest, MapsLettersInEitherCaseAndTheLastMappingWins) {
  DriveMap drives;
  drives.Map('d', "/srv/Board/D");
  EXPECT_EQ(drives.HostDir('D'), fs::path("/srv/Board/D"));
  EXPECT_EQ(drives.HostDir('d'), fs::path("/srv/Board/D"));
  drives.Map('D', "/srv/other");
  EXPECT_EQ(drives.HostDir('d'), fs::path("/srv/other"));
  EXPECT_EQ(drives.Mapped('d'), fs::path("/srv/other"));
  EXPECT_FALSE(drives.HostDir('C').has_value());
  EXPECT_FALSE(drives.Mapped('C').has_value());
  EXPECT_FALSE(drives.HostDir('1').has_value());
  EXPECT_EQ(ResolveDosPath(drives, "d:\\x")->string(), "/srv/other/X");

  EXPECT_EQ(DriveLetterOf("c:\\wc30"), 'C');
  EXPECT_EQ(DriveLetterOf("Z:"), 'Z');
  EXPECT_FALSE(DriveLetterOf("\\wc30").has_value());
  EXPECT_FALSE(DriveLetterOf("1:\\wc30").has_value());
  EXPECT_FALSE(DriveLetterOf("\x83:\\wc30").has_value());  // an accented letter is no drive
  EXPECT_FALSE(DriveLetterOf("c").has_value());
}

#ifdef _WIN32
// A board that vDos runs on the real drive needs no DRIVE line; a DOSBox mount's line wins
// over the real drive of its letter, which is then no part of the board.
TEST(DriveMapTest, OnWindowsALetterWithoutALineIsItsRealDrive) {
  testing::TempDir dir;  // on a real drive (under Wine, C: is the prefix's drive_c)
  const fs::path root = dir.path();
  ASSERT_TRUE(root.has_root_name()) << root;
  const char letter = root.root_name().string()[0];
  const char other = letter == 'Q' ? 'R' : 'Q';
  fs::create_directories(root / "Board" / "WC30");
  testing::WriteText(root / "Board" / "WC30" / "MAKEWILD.DAT", "x");
  fs::create_directories(root / "DOSBOX" / "C" / "WC30");
  DriveMap real;
  DriveMap mounted;
  mounted.Map(letter, root / "DOSBOX" / "C");

  EXPECT_EQ(real.HostDir(letter), fs::path(std::string{letter, ':', '\\'}));
  EXPECT_EQ(real.HostDir(static_cast<char>(other + 'a' - 'A')), fs::path(std::string{other, ':', '\\'}));
  EXPECT_FALSE(real.Mapped(letter).has_value());
  EXPECT_EQ(mounted.HostDir(letter), root / "DOSBOX" / "C");
  EXPECT_EQ(mounted.HostDir(other), fs::path(std::string{other, ':', '\\'}));

  const std::string on_the_drive = root.string() + "\\board\\wc30\\makewild.dat";
  struct Row {
    const char* what;
    const DriveMap& drives;
    std::string dos_name;
    fs::path host;  // compared without letter case
  } const rows[] = {
      {"a real drive", real, on_the_drive, root / "Board" / "WC30" / "MAKEWILD.DAT"},
      {"a letter with no drive behind it", real, std::string{other, ':', '\\', 'w', 'c'},
       fs::path(std::string{other, ':', '\\'}) / "WC"},
      {"a mount", mounted, std::string{letter, ':', '\\'} + "wc30\\new.dat",
       root / "DOSBOX" / "C" / "WC30" / "NEW.DAT"},
      {"the real drive behind a mount", mounted, on_the_drive,
       root / "DOSBOX" / "C" / root.relative_path() / "Board" / "WC30" / "MAKEWILD.DAT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<fs::path> host = ResolveDosPath(row.drives, row.dos_name);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(fs::path(UpperCaseCp437(host->string())), fs::path(UpperCaseCp437(row.host.string())));
  }
  using Kind = Containment::Kind;
  EXPECT_EQ(ContainmentOf(real, root / "Board" / "WC30" / "MAKEWILD.DAT").kind, Kind::kInside);
  EXPECT_EQ(ContainmentOf(mounted, root / "DOSBOX" / "C" / "WC30" / "NEW.DAT").kind, Kind::kInside);
  EXPECT_EQ(ContainmentOf(mounted, root / "Board" / "WC30" / "MAKEWILD.DAT").kind, Kind::kOutsideDrives);
}
#endif

TEST(SplitDosNameTest, CutsAfterTheLastSeparatorOrDriveColon) {
  struct Case {
    std::string_view name;
    std::string_view directory;
    std::string_view file;
  };
  const Case cases[] = {
      {"C:\\WC30\\MSGS\\A.TXT", "C:\\WC30\\MSGS\\", "A.TXT"},
      {"C:A.TXT", "C:", "A.TXT"},
      {"C:\\", "C:\\", ""},
      {"c:/wc30/b.dat", "c:/wc30/", "b.dat"},
      {"MSGS\\A.TXT", "MSGS\\", "A.TXT"},
      {"\\A.TXT", "\\", "A.TXT"},
      {"A.TXT", "", "A.TXT"},
      {"", "", ""},
      // A host path, or a name with a colon past its drive, cuts at the last of them.
      {"/home/bbs/talvorn.cfg", "/home/bbs/", "talvorn.cfg"},
      {"C:\\A:B", "C:\\A:", "B"},
  };
  for (const Case& c : cases) {
    const DosNameParts parts = SplitDosName(c.name);
    EXPECT_EQ(parts.directory, c.directory) << c.name;
    EXPECT_EQ(parts.file, c.file) << c.name;
  }
}

TEST(UpperCaseCp437Test, MapsLettersAndAccentedLetters) {
  const struct {
    unsigned char from;
    unsigned char to;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'0', '0'},   {'\\', '\\'}, {0x81, 0x9A}, {0x84, 0x8E},
      {0x94, 0x99}, {0x86, 0x8F}, {0x82, 0x90}, {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5}, {0x83, 'A'},
      {0x85, 'A'},  {0xA0, 'A'},  {0x88, 'E'},  {0x89, 'E'},  {0x8A, 'E'},  {0x8B, 'I'},  {0x8C, 'I'},
      {0x8D, 'I'},  {0xA1, 'I'},  {0x93, 'O'},  {0x95, 'O'},  {0xA2, 'O'},  {0x96, 'U'},  {0x97, 'U'},
      {0xA3, 'U'},  {0x98, 'Y'},  {0x80, 0x80}, {0x9A, 0x9A}, {0xE1, 0xE1}, {0xFF, 0xFF}, {0x00, 0x00},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(static_cast<unsigned char>(UpperCaseCp437(static_cast<char>(row.from))), row.to)
        << "byte 0x" << std::hex << int{row.from};
  }
  EXPECT_EQ(UpperCaseCp437(std::string_view("conf\x81r.dat")), "CONF\x9aR.DAT");
}

}  // namespace
}  // namespace talvorn
