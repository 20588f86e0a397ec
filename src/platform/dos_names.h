#pragma once
// Names and containment: where a DOS name leads on the host. Every name is resolved
// through the drive map. Until the board is known (SetBoard), a name without a drive
// letter is a host path; after it, such a name lies on the board, and only the program's
// own files are host paths. DosFiles builds on it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/held_directories.h"

namespace talvorn {

class DosNames {
 public:
  DosNames();
  explicit DosNames(DriveMap drives);
  virtual ~DosNames();
  DosNames(const DosNames&) = delete;
  DosNames& operator=(const DosNames&) = delete;

  DriveMap& drives() {
    Changed();
    return drives_;
  }
  const DriveMap& drives() const { return drives_; }

  // The program's own files (TALVORN.CFG, TALVORN.LOG, TALVORN.ERR): host paths the
  // sysop chose, however they are spelled, from the moment they are known. A Windows
  // host path starts with a drive letter as a DOS name does, so before the board is
  // known too.
  void DeclareOwnFiles(const std::vector<std::string>& own_files);
  // From now on a name without a drive letter lies on the board whose WILDCAT directory
  // is `wildcat_dir`, except the own files: those declared and `own_files`.
  void SetBoard(std::string_view wildcat_dir, const std::vector<std::string>& own_files);
  bool board_known() const { return board_.has_value(); }
  // One of the program's own files, however it is spelled.
  bool IsOwnFile(std::string_view name) const;

  virtual std::optional<std::filesystem::path> Resolve(std::string_view dos_name) const;
  // The same place as Resolve, given as the host directory's path and the entry's name
  // in it: many names of one held directory are told without a path built for each.
  // Both views last until the next call, or until the directories are let go.
  struct HostEntry {
    std::string_view directory;
    std::string_view name;
  };
  std::optional<HostEntry> ResolveEntry(std::string_view dos_name) const;

  // Whether the file a name leads to, links followed, lies within a mapped drive's
  // directory (for a name not made yet: the directory it would be made in). The
  // program's own files count as inside; a name that resolves to nothing is outside.
  Containment CheckContainment(std::string_view dos_name) const;
  // Where a name leads once every link is followed (a part not made yet as it would be
  // made): two names lead to one place only when they are one file. None for a loop of
  // links or a name that does not resolve.
  std::optional<std::filesystem::path> LeadsTo(std::string_view dos_name) const;

  // While processing holds the board, each directory is resolved and opened once and
  // its files are reached from it (see held_directories.h). Names are found as without
  // the hold. Holds nest; the directories are let go when the outermost one ends.
  class Hold {
   public:
    explicit Hold(DosNames& names) : names_(names) { names_.HoldDirectories(); }
    ~Hold() { names_.ReleaseDirectories(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    DosNames& names_;
  };
  bool holding_directories() const { return hold_depth_ > 0; }
  // Forgets what the held directories listed, so that names are found as the disk has
  // them now (after a failure, when anything may have changed behind the program).
  void LookAgain();

 protected:
  // Where a name leads: an entry of a held directory, or a host path.
  struct Location {
    HeldDirectory* dir = nullptr;
    std::string name;                       // the entry's name in `dir`, or the host path
    HeldDirectory::Entry* entry = nullptr;  // the entry `dir` lists under `name`
    // The directory a call of the seam takes the name in.
    os::Handle dir_handle() const { return dir != nullptr ? dir->fd() : os::kNoDirectory; }
  };
  std::optional<Location> Locate(std::string_view dos_name) const;
  // Without what was remembered of the last names.
  std::optional<Location> LocateAnew(std::string_view dos_name) const;
  std::optional<std::filesystem::path> ResolveAnew(std::string_view dos_name) const;
  static std::filesystem::path HostPath(const Location& location);
  // Links followed; from the held list where it is known.
  static std::optional<FileAttributes> AttributesOf(const Location& location);
  bool held() const { return held_ != nullptr; }

  // The program's own changes keep the held lists current and end what was remembered:
  // an entry made (a renamed file brings its attributes) or gone (giving them up).
  void Changed() { ++generation_; }
  void Made(const Location& location, EntryFacts facts = {});
  EntryFacts Gone(const Location& location);

  // The files opened to be written while the directories are held: what the lists know
  // of their stamps no longer holds.
  std::set<std::pair<uint64_t, uint64_t>> written_;

 private:
  // A name as it is taken: a host path, or a DOS name with its drive spelled out.
  struct Spelling {
    bool host = false;
    std::string name;
  };
  Spelling Spell(std::string_view dos_name) const;
  bool IsHostName(std::string_view dos_name) const;  // as Spell(dos_name).host
  ContainmentCheck& Containments() const;
  void AddOwnFiles(const std::vector<std::string>& own_files);
  void HoldDirectories();
  void ReleaseDirectories();

  DriveMap drives_;
  std::optional<BoardBase> board_;
  std::set<std::string> own_files_;  // absolute (OwnFileKey)
#ifdef _WIN32
  std::set<std::string> own_file_names_;  // their last parts, upper-cased
#endif
  mutable std::unique_ptr<ContainmentCheck> containment_;
  mutable uint64_t containment_generation_ = 0;
  int hold_depth_ = 0;
  mutable std::unique_ptr<HeldDirectories> held_;
  // A step asks about the same name several times between two changes (present? then
  // rename it): the last names located while held, and the change count they hold for.
  struct Remembered {
    std::string dos_name;
    Location location;
    uint64_t generation = 0;
  };
  mutable std::array<Remembered, 2> remembered_{};
  mutable std::string resolved_directory_;  // what ResolveEntry's views point into
  mutable std::string resolved_name_;
  mutable size_t next_remembered_ = 0;
  uint64_t generation_ = 1;
};

}  // namespace talvorn
