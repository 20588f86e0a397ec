#pragma once
// An exclusive lock on a file, held by this process until the lock goes or the process
// ends, however it ends: a lock left by a dead process never blocks anyone.
#include <filesystem>
#include <optional>

#include "platform/os/os.h"

namespace talvorn {

class FileLock {
 public:
  struct Result;
  // Opens (or creates) `path` without following a final link and locks it without
  // waiting. Taken: the file then holds this process's id. Held elsewhere: the holder's
  // id as the file gives it.
  static Result Take(const std::filesystem::path& path);
  // Whether another process holds the lock, without creating or writing the file (a run
  // that writes nothing): none when no one does or there is no such file; else the
  // holder's id as the file gives it (0 when unknown).
  static std::optional<long> HolderOf(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(os::Handle fd) : fd_(fd) {}
  os::Handle fd_ = os::kNoHandle;
};

struct FileLock::Result {
  std::optional<FileLock> lock;
  long holder = 0;  // the holding process, 0 when unknown
  int error = 0;    // the system's reason the file would not open
};

}  // namespace talvorn
