#pragma once
// Directories kept open while processing holds the board. Processing names thousands of
// files in a few message directories, and on a virtual machine every system call costs
// as much as a tenth of a rename: resolving each name from the drive's root, and reading
// a whole directory to learn that a new name exists in no letter case, would cost far
// more than the renames themselves. Each held directory is resolved, opened and listed
// once; a name is found in the list, and its file reached relative to the directory.
//
// The BBS is down while its conferences are processed, so nobody else changes the
// board's directories meanwhile: the lists, and what was learnt of each file's type,
// owner and permission bits, follow the program's own changes and are not read again. Should someone else change a directory all the same, what acts on a file
// still asks the file system (a rename never replaces an existing name, an open or a
// rename of a vanished file fails), so a stale list ends the run with an error rather
// than touching the wrong file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/os/os.h"
#include "platform/string_hash.h"

namespace talvorn {

// What is asked of a file before it is renamed or erased, symbolic links followed. A
// file keeps all of it when it is renamed or written; its size and time are as when
// asked (a rename keeps them, a write does not).
using FileAttributes = os::FileInfo;

// What is known of an entry: its kind as the listing gave it (kUnknown where the file
// system does not say), and its attributes once asked.
struct EntryFacts {
  os::Kind type = os::Kind::kUnknown;
  std::optional<FileAttributes> attributes;
};

class HeldDirectory {
 public:
  // None when `host_dir` is not a directory that opens and lists.
  static std::unique_ptr<HeldDirectory> Open(const std::filesystem::path& host_dir);
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  os::Handle fd() const { return fd_; }
  const std::filesystem::path& host_path() const { return host_path_; }

  using Entry = std::pair<const std::string, EntryFacts>;

  // The entry that `component` names, found as DOS finds it: the entry of exactly that
  // spelling, then the upper-case one, then of the entries that differ only in case the
  // first in byte order. None when nothing matches. Valid until the entry is removed.
  Entry* Find(std::string_view component);

  // The program itself made or removed an entry of this directory; a renamed file
  // takes what is known of it along.
  void Added(const std::string& name, EntryFacts facts = {});
  EntryFacts Removed(const std::string& name);

 private:
  HeldDirectory(os::Handle fd, std::filesystem::path host_path) : fd_(fd), host_path_(std::move(host_path)) {}
  bool List();

  os::Handle fd_;
  std::filesystem::path host_path_;
  // Every entry by its name, found by a part of a longer name without a copy; the
  // upper-case spelling of those that are not upper case (rare on a DOS board) leads to
  // them, in byte order. Entries stay where they are while others come and go.
  std::unordered_map<std::string, EntryFacts, StringViewHash, std::equal_to<>> entries_;
  std::unordered_map<std::string, std::set<std::string>> other_spellings_;
};

// The held directories of a DosFiles, by the DOS spelling that named them.
class HeldDirectories {
 public:
  // The held directory for a DOS directory spelling (as it stands before a file name,
  // separator included); `resolve` gives its host path when it is not held yet. None
  // when it does not resolve to an existing directory.
  template <typename Resolve>
  HeldDirectory* Get(std::string_view dos_dir, Resolve&& resolve) {
    // Names come a directory at a time: the last spelling is asked first.
    if (last_ != by_spelling_.end() && last_->first == dos_dir) return last_->second;
    const auto known = by_spelling_.find(dos_dir);
    if (known != by_spelling_.end()) {
      last_ = known;
      return known->second;
    }
    const std::optional<std::filesystem::path> host_dir = resolve(dos_dir);
    if (!host_dir) return nullptr;
    return Remember(std::string(dos_dir), *host_dir);
  }

 private:
  HeldDirectory* Remember(std::string dos_dir, const std::filesystem::path& host_dir);

  // Looked up by a part of each name without copying it.
  using BySpelling = std::unordered_map<std::string, HeldDirectory*, StringViewHash, std::equal_to<>>;
  BySpelling by_spelling_;
  BySpelling::iterator last_ = by_spelling_.end();  // ended by a rehash: see Remember
  // Two spellings of one directory share one list.
  std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<HeldDirectory>> by_identity_;
};

}  // namespace talvorn
