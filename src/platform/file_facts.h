#pragma once
// What DosFiles tells of a file as it stands on the host: which file it is, its stamp,
// its fingerprint, the room on its file system. Nested in DosFiles (DosFiles::FileStamp)
// through this base.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/file_lock.h"

namespace talvorn {

struct FileFacts {
  // Which file a name is (so that two spellings of one file are told apart from two
  // files): for this host now.
  struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
  };
  // A file as it stands: which file, how long, last written when. Another program that
  // writes a file changes its stamp.
  struct FileStamp {
    FileIdentity id;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };

  // What recognises a file wherever it has been moved or copied to, without reading it
  // all: its size and a hash of its size and of its first and last kFingerprintBytes
  // bytes (all of a smaller file); where two files could still be taken for each other,
  // FullContentOf tells them apart. `id` is which file it is on this host now (for this
  // process only: a copy or another mount changes it).
  static constexpr size_t kFingerprintBytes = 4096;
  struct FileFingerprint {
    uint64_t size = 0;
    uint64_t content = 0;
    FileIdentity id;
    bool SameContent(const FileFingerprint& other) const { return size == other.size && content == other.content; }
  };

  // The file system a host directory lies on, and its room as it counts it: in blocks of
  // `block_size` bytes (a file takes whole blocks) and in entries (each new file takes
  // one; none when the file system sets no limit). Figures available to the running user.
  struct FileSystemSpace {
    uint64_t device = 0;
    uint64_t block_size = 0;
    uint64_t free_blocks = 0;
    std::optional<uint64_t> free_entries;
  };

  // The size and first bytes of a regular file, looked at without touching it.
  struct FileStart {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
  };

  // An exclusive lock, or, when another process holds it, that process's id as it
  // wrote it.
  struct LockAttempt {
    std::optional<FileLock> lock;
    long holder = 0;  // 0 when unknown
    int error = 0;    // the error number when the lock file could not be opened
  };
};

}  // namespace talvorn
