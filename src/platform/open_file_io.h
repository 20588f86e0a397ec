#pragma once
// What the reads, writes and flushes of an open file go through: the system itself, or
// a test standing in between to learn what was written and not yet flushed (so that it
// can lose that, as a power failure would). Files call it once per buffer or record.
#include <cstddef>
#include <cstdint>

#include "platform/os/os.h"

namespace talvorn {

class OpenFileIo {
 public:
  OpenFileIo() = default;
  virtual ~OpenFileIo() = default;
  OpenFileIo(const OpenFileIo&) = delete;
  OpenFileIo& operator=(const OpenFileIo&) = delete;

  // As the system calls of those names: what was done, or -1 with errno set.
  virtual ssize_t Read(os::Handle fd, void* data, size_t count);
  virtual ssize_t ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset);
  virtual ssize_t Write(os::Handle fd, const void* data, size_t count);
  virtual ssize_t WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset);
  virtual int Truncate(os::Handle fd, uint64_t size);
  // fsync: what was written to the file is on the disk.
  virtual int Sync(os::Handle fd);
  virtual int Close(os::Handle fd);

  // The system's own, shared by every file not told otherwise (it holds nothing).
  static OpenFileIo& System();
};

}  // namespace talvorn
