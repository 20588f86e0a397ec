#pragma once
// DOS names on the host. Drive letters map to host directories (TALVORN.CFG's DRIVE
// lines; on Windows a letter without one is that real drive); "\" and "/" both separate
// components; each component is matched against
// the existing directory entries without regard to letter case, and a name that does
// not exist yet is taken in upper case, as DOS stores it.
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvorn {

class DriveMap {
 public:
  // `letter` in either case; the host directory keeps its letter case. A later mapping
  // of the same letter replaces the earlier one.
  void Map(char letter, std::filesystem::path host_dir);
  // Where a letter leads: the directory it is mapped to. On Windows a letter that no
  // line maps is the real drive of that letter ("X:\"): a board that vDos runs on the
  // drive itself needs no DRIVE line, a DOSBox mount one as elsewhere.
  std::optional<std::filesystem::path> HostDir(char letter) const;
  // The directory the letter is mapped to; none without a mapping, on Windows too.
  std::optional<std::filesystem::path> Mapped(char letter) const;
  // Every drive's host directory, mapped or (on Windows) real.
  std::vector<std::filesystem::path> HostDirs() const;

 private:
  std::array<std::optional<std::filesystem::path>, 26> drives_{};
};

// The drive letter a DOS name starts with ("C:..."), upper-cased; none without one.
std::optional<char> DriveLetterOf(std::string_view dos_name);

// A DOS name cut after its last "\", "/" or ":": "C:\WC\A.TXT" is "C:\WC\" and "A.TXT",
// "C:A.TXT" is "C:" and "A.TXT", a bare name has no directory. Views into the name.
struct DosNameParts {
  std::string_view directory;  // its separator or colon included
  std::string_view file;
};
DosNameParts SplitDosName(std::string_view dos_name);

// Where a DOS name without a drive letter lies: on the drive of the WILDCAT directory,
// from the drive's root when the name starts with a separator, else in the WILDCAT
// directory, where the BBS is started. Never on the host's current directory or root.
struct BoardBase {
  char drive = 'C';
  std::string directory;  // from the drive's root: empty, or components each ending in "\"
};
// The base a WILDCAT directory gives (drive C: when it names none).
BoardBase BoardBaseOf(std::string_view wildcat_dir);
// `dos_name` with its drive spelled out; a name with a drive letter, and the empty name,
// stay as they are.
std::string OnBoard(const BoardBase& base, std::string_view dos_name);

// Host path for a DOS name, or none when the name is empty, starts with a drive that is
// not mapped or holds a NUL byte. A name without a drive lies on `base`. Existing
// components are found case-insensitively (an entry of exactly that spelling wins, then
// the upper-case one); missing ones are upper-cased. "." and ".." work as under DOS; ".."
// never climbs above a drive's directory. A trailing separator is kept (the name is then
// a directory's).
std::optional<std::filesystem::path> ResolveDosPath(const DriveMap& drives, std::string_view dos_name,
                                                    const BoardBase& base = {});

// A host path (the program's own files), found as DOS names are: relative to the current
// directory, or from the host's root when it starts with a separator; drive letters mean
// nothing here. The empty name is the current directory.
std::optional<std::filesystem::path> ResolveHostPath(std::string_view host_name);

// Where a host path leads once symbolic links are resolved, against the mapped drives'
// directories resolved the same way (a drive that is itself a link is its target). On
// Windows every real drive counts: only a link that leads off every drive letter (a
// network share's \\server\share) leads outside.
struct Containment {
  enum class Kind {
    kInside,         // within a mapped drive's directory
    kOutsideDrives,  // no mapped drive's directory holds it, even by its spelling
    kLinkOutside,    // spelled inside a drive, but a symbolic link leads out of every one
  };
  Kind kind = Kind::kInside;
  bool inside() const { return kind == Kind::kInside; }
  // "outside the mapped drives" / "a link leading outside"; empty when inside.
  std::string_view Why() const;
};
// A name that does not exist yet is judged by the directory it would be made in; a link
// that leads nowhere (dangling) by where its target would be made; a loop of links is
// outside.
Containment ContainmentOf(const DriveMap& drives, const std::filesystem::path& host_path);

// The same judgement for many names: each drive's directory, and each directory a name
// lies in, is resolved once. Valid while the drive map and the directories stay as they
// are.
class ContainmentCheck {
 public:
  explicit ContainmentCheck(const DriveMap& drives);
  ContainmentCheck(const ContainmentCheck&) = delete;  // it remembers a place in its own map
  ContainmentCheck& operator=(const ContainmentCheck&) = delete;
  Containment Check(const std::filesystem::path& host_path);
  // A name in `host_directory` known not to be a symbolic link itself: where the
  // directory leads decides, judged once for all its names.
  Containment CheckNonLinkIn(const std::filesystem::path& host_directory);
  // Where a host path leads with every link followed (a part not made yet as spelled);
  // none for a loop of links.
  std::optional<std::filesystem::path> LeadsTo(const std::filesystem::path& host_path);

 private:
  Containment Judge(const std::filesystem::path& spelled, const std::optional<std::filesystem::path>& real) const;
  std::optional<std::filesystem::path> RealDirectory(const std::filesystem::path& dir);
  std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path, int links_left);

  std::vector<std::filesystem::path> spelled_drives_;
  std::vector<std::filesystem::path> real_drives_;
  std::map<std::filesystem::path, std::optional<std::filesystem::path>> real_directories_;
  std::map<std::string, Containment> non_links_in_;
  std::map<std::string, Containment>::const_iterator last_non_link_in_ = non_links_in_.end();
};

// Upper-casing as the program's string kit does it: a-z, and code page 437's accented
// small letters to their capitals (or the plain capital where the set has none).
char UpperCaseCp437(char c);
std::string UpperCaseCp437(std::string_view text);

// DOS names as keys of a hash table: they compare without letter case, and a name is
// looked up without making its upper-case copy.
struct DosNameHash {
  size_t operator()(std::string_view name) const;
};
struct DosNameEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace talvorn
