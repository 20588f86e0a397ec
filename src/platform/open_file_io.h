#pragma once
// What the reads, writes and flushes of an open file go through: the system itself, or
// a test standing in between to learn what was written and not yet flushed (so that it
// can lose that, as a power failure would). Files call it once per buffer or record.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace talvorn {

class OpenFileIo {
 public:
  OpenFileIo() = default;
  virtual ~OpenFileIo() = default;
  OpenFileIo(const OpenFileIo&) = delete;
  OpenFileIo& operator=(const OpenFileIo&) = delete;

  // As the system calls of those names: what was done, or -1 with errno set.
  virtual ssize_t Read(int fd, void* data, size_t count);
  virtual ssize_t ReadAt(int fd, void* data, size_t count, uint64_t offset);
  virtual ssize_t Write(int fd, const void* data, size_t count);
  virtual ssize_t WriteAt(int fd, const void* data, size_t count, uint64_t offset);
  virtual int Truncate(int fd, uint64_t size);
  // fsync: what was written to the file is on the disk.
  virtual int Sync(int fd);
  virtual int Close(int fd);

  // The system's own, shared by every file not told otherwise (it holds nothing).
  static OpenFileIo& System();
};

}  // namespace talvorn
