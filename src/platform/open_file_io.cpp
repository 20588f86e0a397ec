/*
 * Forwards each operation to its system call and adds nothing: no retry on EINTR, no loop over
 * short transfers, no state. Callers have to handle both.
 */
#include "platform/open_file_io.h"

#include <unistd.h>

namespace talvorn {

ssize_t OpenFileIo::Read(int fd, void* data, size_t count) { return ::read(fd, data, count); }

ssize_t OpenFileIo::ReadAt(int fd, void* data, size_t count, uint64_t offset) {
  // Neither pread nor pwrite moves the descriptor's own offset.
  return ::pread(fd, data, count, static_cast<off_t>(offset));
}

ssize_t OpenFileIo::Write(int fd, const void* data, size_t count) { return ::write(fd, data, count); }

ssize_t OpenFileIo::WriteAt(int fd, const void* data, size_t count, uint64_t offset) {
  return ::pwrite(fd, data, count, static_cast<off_t>(offset));
}

int OpenFileIo::Truncate(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

int OpenFileIo::Sync(int fd) { return ::fsync(fd); }

int OpenFileIo::Close(int fd) { return ::close(fd); }

// Built on the first call, so it is ready even for a static initialiser.
OpenFileIo& OpenFileIo::System() {
  static OpenFileIo system;
  return system;
}

}  // namespace talvorn
