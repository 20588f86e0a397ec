#pragma once
// The room a run needs, counted as a file system counts it: a file takes whole blocks,
// each new name takes an entry (an inode), and a little more is kept aside for what the
// file system itself writes (directory blocks, extent and journal blocks). Files bound
// for one file system share its room, whichever drive or directory names them.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/dos_files.h"

namespace talvorn {

class DiskRoom {
 public:
  explicit DiskRoom(const DosFiles& files) : files_(files) {}

  // Counts `bytes` in new blocks and `entries` new names on the file system holding
  // `host_directory`. False when that file system, with everything counted before, no
  // longer has room for it and the margin; a file system that gives no figures is not
  // counted.
  bool Take(const std::filesystem::path& host_directory, uint64_t bytes, uint64_t entries);

  // The figures behind the last refusal, for TALVORN.ERR.
  const std::string& shortfall() const { return shortfall_; }

 private:
  struct Counted {
    DosFiles::FileSystemSpace space;
    uint64_t blocks = 0;
    uint64_t entries = 0;
  };

  const DosFiles& files_;
  std::map<dev_t, Counted> counted_;
  std::map<std::filesystem::path, std::optional<dev_t>> devices_;
  std::string shortfall_;
};

// The part of a file system's room kept aside: 1% of what is needed, and never less
// than a few blocks or entries.
uint64_t MarginFor(uint64_t needed, uint64_t least);
constexpr uint64_t kLeastMarginBlocks = 8;
constexpr uint64_t kLeastMarginEntries = 4;

}  // namespace talvorn
