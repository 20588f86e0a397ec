#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/content_hash.h"
#include "platform/dos_files.h"

namespace talvorn {

std::vector<std::string> DosFiles::ListNames(std::string_view dos_dir) const {
  std::vector<std::string> names;
  const auto path = Resolve(dos_dir);
  if (!path) return names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<DosFiles::FileStart> DosFiles::ReadFileStart(std::string_view dos_name, size_t max_bytes) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  if (!path) {
    errno = ENOENT;
    return std::nullopt;
  }
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  FileStart start;
  start.size = static_cast<uint64_t>(info.st_size);
  start.bytes.resize(static_cast<size_t>(std::min<uint64_t>(start.size, max_bytes)));
  size_t done = 0;
  while (done < start.bytes.size()) {
    const ssize_t got = ::read(fd, start.bytes.data() + done, start.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return start;
}

namespace {

// Reads exactly `out.size()` bytes at `offset`; false on a short file or an error.
bool ReadAt(int fd, std::span<uint8_t> out, off_t offset) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<DosFiles::FileFingerprint> DosFiles::FingerprintOf(std::string_view dos_name) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  if (!path) return std::nullopt;
  // A board file may be a link (the run moves the link, and finds it again by what it
  // leads to); only a regular file is read.
  struct stat first{};
  if (::stat(path->c_str(), &first) != 0 || !S_ISREG(first.st_mode)) return std::nullopt;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<FileFingerprint> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    FileFingerprint print;
    print.size = static_cast<uint64_t>(info.st_size);
    print.modified_ns = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    uint8_t bytes[2 * kFingerprintBytes];
    const size_t head = static_cast<size_t>(std::min<uint64_t>(print.size, kFingerprintBytes));
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(print.size - head, kFingerprintBytes));
    if (ReadAt(fd, {bytes, head}, 0) &&
        ReadAt(fd, {bytes + head, tail}, static_cast<off_t>(print.size - tail))) {
      print.content = HashBytes({bytes, head + tail}, print.size);
      result = print;
    }
  }
  ::close(fd);
  return result;
}

bool DosFiles::IsPlainDirectory(std::string_view dos_name) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  struct stat info{};
  return path && ::lstat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DosFiles::IsPlainFile(std::string_view dos_name) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  struct stat info{};
  return path && ::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace talvorn
