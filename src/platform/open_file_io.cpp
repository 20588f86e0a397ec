#include "platform/open_file_io.h"

#include "platform/os/os.h"

namespace talvorn {

ssize_t OpenFileIo::Read(os::Handle fd, void* data, size_t count) { return os::Read(fd, data, count); }

ssize_t OpenFileIo::ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset) {
  return os::ReadAt(fd, data, count, offset);
}

ssize_t OpenFileIo::Write(os::Handle fd, const void* data, size_t count) { return os::Write(fd, data, count); }

ssize_t OpenFileIo::WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset) {
  return os::WriteAt(fd, data, count, offset);
}

int OpenFileIo::Truncate(os::Handle fd, uint64_t size) { return os::Truncate(fd, size); }

int OpenFileIo::Sync(os::Handle fd) { return os::Sync(fd); }

int OpenFileIo::Close(os::Handle fd) { return os::Close(fd); }

OpenFileIo& OpenFileIo::System() {
  static OpenFileIo system;
  return system;
}

}  // namespace talvorn
