#include "platform/open_file_io.h"

#include <cerrno>

#include "platform/os/os.h"

namespace talvorn {
namespace {

// errno is the reason only straight after the call that failed; a failure the system
// gave no reason for is still one.
int Reason() { return errno != 0 ? errno : EIO; }

IoDone Done(ssize_t result) {
  if (result < 0) return {0, Reason()};
  return {static_cast<size_t>(result), 0};
}

int Reason(int result) { return result == 0 ? 0 : Reason(); }

}  // namespace

IoDone OpenFileIo::Read(os::Handle fd, void* data, size_t count) { return Done(os::Read(fd, data, count)); }

IoDone OpenFileIo::ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset) {
  return Done(os::ReadAt(fd, data, count, offset));
}

IoDone OpenFileIo::Write(os::Handle fd, const void* data, size_t count) { return Done(os::Write(fd, data, count)); }

IoDone OpenFileIo::WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset) {
  return Done(os::WriteAt(fd, data, count, offset));
}

int OpenFileIo::Truncate(os::Handle fd, uint64_t size) { return Reason(os::Truncate(fd, size)); }

int OpenFileIo::Sync(os::Handle fd) { return Reason(os::Sync(fd)); }

int OpenFileIo::Close(os::Handle fd) { return Reason(os::Close(fd)); }

// Built on the first call, so it is ready even for a static initialiser.
OpenFileIo& OpenFileIo::System() {
  static OpenFileIo system;
  return system;
}

}  // namespace talvorn
