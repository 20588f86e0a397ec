#pragma once
// DOS names on a Linux host. Drive letters map to host directories (TALVORN.CFG's
// DRIVE lines); "\" and "/" both separate components; each component is matched against
// the existing directory entries without regard to letter case, and a name that does
// not exist yet is taken in upper case, as DOS stores it.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvorn {

class DriveMap {
 public:
  // `letter` in either case; the host directory keeps its letter case. A later mapping
  // of the same letter replaces the earlier one.
  void Map(char letter, std::filesystem::path host_dir);
  std::optional<std::filesystem::path> HostDir(char letter) const;

 private:
  std::array<std::optional<std::filesystem::path>, 26> drives_{};
};

// The drive letter a DOS name starts with ("C:..."), upper-cased; none without one.
std::optional<char> DriveLetterOf(std::string_view dos_name);

// Host path for a DOS name, or none when the name starts with a drive that is not
// mapped or holds a NUL byte. A name without a drive is relative to the current
// directory, or to the host's root when it starts with a separator. Existing components
// are found case-insensitively (an entry of exactly that spelling wins, then the
// upper-case one); missing ones are upper-cased. "." and ".." work as under DOS; ".."
// never climbs above a drive's directory. An empty name resolves to the current
// directory; a trailing separator is kept (the name is then a directory's).
std::optional<std::filesystem::path> ResolveDosPath(const DriveMap& drives, std::string_view dos_name);

// Upper-casing as the program's string kit does it: a-z, and code page 437's accented
// small letters to their capitals (or the plain capital where the set has none).
char UpperCaseCp437(char c);
std::string UpperCaseCp437(std::string_view text);

}  // namespace talvorn
