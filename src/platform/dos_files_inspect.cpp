/*
 * Looks up DOS names on the host: sorted directory listings, the first bytes of a file, and type
 * tests. Every method goes through Resolve first and reports failure by an empty list, nullopt or
 * false; ReadFileStart also leaves the cause in errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/dos_files.h"

namespace talvorn {

std::vector<std::string> DosFiles::ListNames(std::string_view dos_dir) const {
  std::vector<std::string> names;
  const auto path = Resolve(dos_dir);
  if (!path) return names;
  std::error_code error;
  // A directory that will not open gives an empty list; a failure partway keeps the names read so
  // far.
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
    // A directory opens read-only without error, so it is turned away here.
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  FileStart start;
  start.size = static_cast<uint64_t>(info.st_size);
  // A 5000-byte file with max_bytes 512 gives size 5000 and 512 bytes.
  start.bytes.resize(static_cast<size_t>(std::min<uint64_t>(start.size, max_bytes)));
  size_t done = 0;
  while (done < start.bytes.size()) {
    const ssize_t got = ::read(fd, start.bytes.data() + done, start.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size fstat gave.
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

bool DosFiles::IsPlainDirectory(std::string_view dos_name) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  struct stat info{};
  return path && ::lstat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DosFiles::IsPlainFile(std::string_view dos_name) const {
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  struct stat info{};
  // lstat reports a symbolic link as a link, so one leading to a file fails this test.
  return path && ::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace talvorn
