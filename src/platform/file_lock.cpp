#include "platform/file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/os/os.h"

namespace talvorn {

FileLock::Result FileLock::Take(const std::filesystem::path& path) {
  Result result;
  const os::Handle fd = os::OpenPath(path, os::Open::kLockFile);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  // The process id is written into it: never into a file that has another name too
  // (a hard link to something outside the board), nor into anything but a plain file.
  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!info || info->kind != os::Kind::kFile || info->links != 1) {
    result.error = !info ? errno : info->kind != os::Kind::kFile ? EINVAL : EMLINK;
    os::Close(fd);
    return result;
  }
  if (!os::TryLock(fd, true)) {
    char text[32] = {};
    const ssize_t got = os::ReadAt(fd, text, sizeof text - 1, 0);
    if (got > 0) result.holder = std::strtol(text, nullptr, 10);
    os::Close(fd);
    return result;
  }
  const std::string pid = std::to_string(os::ProcessId()) + "\n";
  // The id is only a courtesy to whoever is refused: a failure to write it is no failure.
  if (os::Truncate(fd, 0) == 0 && os::WriteAt(fd, pid.data(), pid.size(), 0) < 0) result.holder = 0;
  result.lock = FileLock(fd);
  return result;
}

std::optional<long> FileLock::HolderOf(const std::filesystem::path& path) {
  const os::Handle fd = os::OpenPath(path, os::Open::kReadNoLink);
  if (fd < 0) return std::nullopt;
  std::optional<long> holder;
  // A shared lock is refused only while someone holds the exclusive one.
  if (!os::TryLock(fd, false)) {
    char text[32] = {};
    const ssize_t got = os::ReadAt(fd, text, sizeof text - 1, 0);
    holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  }
  os::Close(fd);
  return holder;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) os::Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) os::Close(fd_);
}

}  // namespace talvorn
