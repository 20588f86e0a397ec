#include "platform/dos_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/failure.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

std::string Describe(std::string_view dos_name, const std::optional<fs::path>& host_path) {
  std::string text(dos_name);
  if (host_path && host_path->native() != dos_name) text += " (" + host_path->string() + ")";
  return text;
}

// Erases a regular file; the error number on failure, 0 on success. The owner's write
// bit is checked by hand because root may unlink anything, but a DOS read-only file must
// stay.
int EraseHostFile(const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return EACCES;
  if (::unlink(path.c_str()) != 0) return errno;
  return 0;
}

// Renames without ever replacing the target. Falls back to link and unlink where the file
// system does not know RENAME_NOREPLACE, and to a checked rename where it has no hard
// links either (the check and the rename are then not one step, but nothing else is
// renaming the board's files at the same time).
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;

  struct stat info;
  if (::lstat(from.c_str(), &info) != 0) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) {
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;

  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

std::optional<fs::path> DosFiles::Resolve(std::string_view dos_name) const {
  return ResolveDosPath(drives_, dos_name);
}

bool DosFiles::FileExists(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto path = Resolve(dos_name);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DosFiles::DirectoryExists(std::string_view dos_name) const {
  const auto path = Resolve(dos_name);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DosFiles::IsReadOnly(std::string_view dos_name) const {
  const auto path = Resolve(dos_name);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool DosFiles::IsPresent(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto path = Resolve(dos_name);
  if (!path) return false;
  struct stat info;
  if (::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) {
    return false;
  }
  // Someone else's file may carry the owner's write bit and still be closed to us.
  const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<RecordFile> DosFiles::OpenRecords(std::string_view dos_name, size_t record_size) {
  const auto path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return RecordFile::Open(*path, record_size);
}

std::optional<RecordFile> DosFiles::CreateRecords(std::string_view dos_name, size_t record_size) {
  const auto path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return RecordFile::Create(*path, record_size);
}

std::optional<TextReader> DosFiles::OpenText(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return TextReader::Open(*path);
}

std::optional<TextWriter> DosFiles::CreateText(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return TextWriter::Create(*path);
}

std::optional<TextWriter> DosFiles::AppendText(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return TextWriter::Append(*path);
}

bool DosFiles::Erase(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  return path && !dos_name.empty() && EraseHostFile(*path) == 0;
}

void DosFiles::EraseOrFail(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  const int error = !path || dos_name.empty() ? ENOENT : EraseHostFile(*path);
  if (error != 0) ThrowSystemFailure(error, FailureSite::kErase, Describe(dos_name, path));
}

void DosFiles::Rename(std::string_view from, std::string_view to) {
  const auto from_path = Resolve(from);
  const auto to_path = Resolve(to);
  int error = ENOENT;
  if (from_path && to_path && !from.empty() && !to.empty()) error = RenameNoReplace(*from_path, *to_path);
  if (error != 0) {
    ThrowSystemFailure(error, FailureSite::kRename,
                       Describe(from, from_path) + " -> " + Describe(to, to_path));
  }
}

int64_t DosFiles::FreeSpace(std::string_view dos_dir) const {
  const auto letter = DriveLetterOf(dos_dir);
  if (!letter || !drives_.HostDir(*letter)) return -1;
  auto path = Resolve(dos_dir);
  if (!path) return -1;
  // A directory that does not exist yet will be made on the file system of its nearest
  // existing ancestor.
  fs::path probe = *path;
  struct stat info;
  while (::stat(probe.c_str(), &info) != 0) {
    const fs::path parent = probe.has_filename() ? probe.parent_path() : probe.parent_path().parent_path();
    if (parent == probe || parent.empty()) return -1;
    probe = parent;
  }
  struct statvfs space;
  if (::statvfs(probe.c_str(), &space) != 0) return -1;
  const uint64_t blocks = space.f_bavail;
  const uint64_t block_size = space.f_frsize;
  const auto limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (block_size != 0 && blocks > limit / block_size) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(blocks * block_size);
}

void DosFiles::SyncDirectoryOf(std::string_view dos_name) {
  const auto path = Resolve(dos_name);
  if (!path) return;
  fs::path dir = path->parent_path();
  if (!path->has_filename()) dir = dir.parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowSystemFailure(errno, FailureSite::kOther, dir.string());
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
    const int error = errno;
    ::close(fd);
    ThrowSystemFailure(error, FailureSite::kOther, dir.string());
  }
  ::close(fd);
}

}  // namespace talvorn
