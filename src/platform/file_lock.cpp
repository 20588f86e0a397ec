#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace talvorn {

FileLock::Result FileLock::Take(const std::filesystem::path& path) {
  Result result;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  // The process id is written into it: never into a file that has another name too
  // (a hard link to something outside the board), nor into anything but a plain file.
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    result.error = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EINVAL : EMLINK;
    ::close(fd);
    return result;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got > 0) result.holder = std::strtol(text, nullptr, 10);
    ::close(fd);
    return result;
  }
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  // The id is only a courtesy to whoever is refused: a failure to write it is no failure.
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) result.holder = 0;
  result.lock = FileLock(fd);
  return result;
}

std::optional<long> FileLock::HolderOf(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<long> holder;
  // A shared lock is refused only while someone holds the exclusive one.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  }
  ::close(fd);
  return holder;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace talvorn
