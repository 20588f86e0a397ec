#pragma once
// What the reads, writes and flushes of an open file go through: the system itself, or
// a test standing in between to learn what was written and not yet flushed (so that it
// can lose that, as a power failure would). Files call it once per buffer or record.
#include <cstddef>
#include <cstdint>

#include "platform/os/os.h"

namespace talvorn {

// What a read or write did: `count` bytes, or the system's reason it failed.
struct IoDone {
  size_t count = 0;
  int error = 0;  // 0 when it worked
};

class OpenFileIo {
 public:
  OpenFileIo() = default;
  virtual ~OpenFileIo() = default;
  OpenFileIo(const OpenFileIo&) = delete;
  OpenFileIo& operator=(const OpenFileIo&) = delete;

  // As the system calls of those names, with the reason of a failure in the answer: 0
  // or the error number where the call gives no count.
  virtual IoDone Read(os::Handle fd, void* data, size_t count);
  virtual IoDone ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset);
  virtual IoDone Write(os::Handle fd, const void* data, size_t count);
  virtual IoDone WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset);
  virtual int Truncate(os::Handle fd, uint64_t size);
  // fsync: what was written to the file is on the disk.
  virtual int Sync(os::Handle fd);
  virtual int Close(os::Handle fd);

  // The system's own, shared by every file not told otherwise (it holds nothing).
  static OpenFileIo& System();
};

}  // namespace talvorn
