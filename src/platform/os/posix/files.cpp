// The file calls of the operating-system seam on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/os.h"

namespace talvorn::os {
namespace {

// A directory of kNoDirectory, which is -1, would make the "at" calls fail on a relative name;
// AT_FDCWD makes them start from the working directory instead, as plain open does.
int Dir(Handle dir) { return dir == kNoDirectory ? AT_FDCWD : dir; }

int FlagsOf(Open how) {
  switch (how) {
    case Open::kRead:
      return O_RDONLY;
    case Open::kReadNoWait:
      return O_RDONLY | O_NONBLOCK | O_NOCTTY;
    case Open::kReadNoLink:
      return O_RDONLY | O_NOFOLLOW;
    case Open::kReadWrite:
      return O_RDWR;
    case Open::kReadWriteNoLink:
      return O_RDWR | O_NOFOLLOW;
    case Open::kNewWriteOnly:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case Open::kNewReadWrite:
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case Open::kLockFile:
      // Without O_EXCL a lock file that already exists is opened, not refused, and its contents
      // stay, as there is no O_TRUNC.
      return O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
  }
  // Reached only by a value outside the enumeration: the switch names each one of it.
  return O_RDONLY;
}

Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::kFile;
  if (S_ISDIR(mode)) return Kind::kDirectory;
  if (S_ISLNK(mode)) return Kind::kLink;
  return Kind::kOther;
}

// The listing's type may be DT_UNKNOWN on file systems that don't record it, so a caller that gets
// kUnknown still has to ask InfoAt; KindOf never gives that answer.
Kind KindOfEntry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return Kind::kFile;
    case DT_DIR:
      return Kind::kDirectory;
    case DT_LNK:
      return Kind::kLink;
    case DT_UNKNOWN:
      return Kind::kUnknown;
    default:
      return Kind::kOther;
  }
}

// The values are matched to FileInfo by position, so reordering its fields would silently swap
// neighbours of one type, such as device and inode. A time of 2 s and 5 ns becomes 2'000'000'005.
FileInfo InfoFrom(const struct stat& info) {
  return {KindOf(info.st_mode),
          (info.st_mode & S_IRUSR) != 0,
          (info.st_mode & S_IWUSR) != 0,
          info.st_uid,
          info.st_dev,
          info.st_ino,
          static_cast<uint64_t>(info.st_size),
          static_cast<uint64_t>(info.st_nlink),
          int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Errors by which a file system says that it cannot flush a directory.
bool CannotFlush(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

Handle OpenAt(Handle dir, const char* name, Open how) {
  // The mode matters only where FlagsOf gives O_CREAT, and the umask is taken off it: 0644 under a
  // umask of 077 makes a 0600 file.
  return ::openat(Dir(dir), name, FlagsOf(how) | O_CLOEXEC, 0644);
}

Handle OpenPath(const std::filesystem::path& path, Open how) { return OpenAt(kNoDirectory, path.c_str(), how); }

Handle OpenDirectory(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int Close(Handle handle) { return ::close(handle); }

ssize_t Read(Handle file, void* data, size_t count) { return ::read(file, data, count); }

ssize_t ReadAt(Handle file, void* data, size_t count, uint64_t offset) {
  return ::pread(file, data, count, static_cast<off_t>(offset));
}

// As with write itself, fewer bytes than asked may be taken without an error, so the caller has to
// go on from the count returned.
ssize_t Write(Handle file, const void* data, size_t count) { return ::write(file, data, count); }

ssize_t WriteAt(Handle file, const void* data, size_t count, uint64_t offset) {
  return ::pwrite(file, data, count, static_cast<off_t>(offset));
}

int Truncate(Handle file, uint64_t size) { return ::ftruncate(file, static_cast<off_t>(size)); }

int SetPosition(Handle file, uint64_t offset) {
  // lseek returns the new offset, which need not fit an int, so only its sign is used.
  return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int64_t Position(Handle file) { return ::lseek(file, 0, SEEK_CUR); }

int Sync(Handle file) { return ::fsync(file); }

Handle StartWriteBack(Handle file) {
  const int kept = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  // Offset 0 with length 0 means the whole file. The duplicate shares the open file, so a flock on
  // it also lasts until both handles are closed.
  if (kept >= 0) ::sync_file_range(kept, 0, 0, SYNC_FILE_RANGE_WRITE);
  return kept;
}

std::optional<FileInfo> InfoAt(Handle dir, const char* name, Follow follow) {
  struct stat info;
  if (::fstatat(Dir(dir), name, &info, follow == Follow::kLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return InfoFrom(info);
}

std::optional<FileInfo> InfoOfPath(const std::filesystem::path& path, Follow follow) {
  return InfoAt(kNoDirectory, path.c_str(), follow);
}

std::optional<FileInfo> InfoOf(Handle file) {
  struct stat info;
  if (::fstat(file, &info) != 0) return std::nullopt;
  return InfoFrom(info);
}

bool MayReadAndWrite(Handle dir, const char* name, const FileInfo& info) {
  // Someone else's file may carry the owner's write bit and still be closed to us; our
  // own file, or any file to root, opens as its owner bits say.
  static const uid_t user = ::geteuid();
  // Our own file of mode 0444 is answered false here without a system call; one of mode 0200 is
  // not readable by its owner and goes on to the check below.
  if (user == 0 || (info.owner == user && info.owner_reads)) return info.owner_writes;
  return ::faccessat(Dir(dir), name, R_OK | W_OK, AT_EACCESS) == 0;
}

bool MayChangeDirectory(const std::filesystem::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

bool IsExecutable(const std::filesystem::path& path) {
  struct stat info;
  // Directories carry execute bits too, so the type is checked first.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The name handed to `entry` points into readdir's buffer and holds only during that call. `dir`
// must be a real handle, as kNoDirectory is not translated here.
bool ListDirectory(Handle dir, const std::function<void(std::string_view name, Kind kind)>& entry) {
  // A listing of its own: readdir takes its descriptor over.
  const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return false;
  DIR* listing = ::fdopendir(list_fd);
  // fdopendir takes the descriptor only when it succeeds; after that closedir closes it.
  if (listing == nullptr) {
    ::close(list_fd);
    return false;
  }
  errno = 0;
  while (const dirent* found = ::readdir(listing)) {
    const std::string_view name = found->d_name;
    if (name != "." && name != "..") entry(name, KindOfEntry(found->d_type));
    // readdir returns null both at the end and on failure, and only errno tells them apart, so
    // whatever the callback left there is cleared before the next read.
    errno = 0;
  }
  const bool complete = errno == 0;
  ::closedir(listing);
  return complete;
}

int RemoveFileAt(Handle dir, const char* name) { return ::unlinkat(Dir(dir), name, 0) == 0 ? 0 : errno; }

int MakeDirectoryAt(Handle dir, const char* name) { return ::mkdirat(Dir(dir), name, 0755) == 0 ? 0 : errno; }

int RemoveDirectoryAt(Handle dir, const char* name) {
  return ::unlinkat(Dir(dir), name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Falls back to link and unlink where the file system does not know RENAME_NOREPLACE,
// and to a checked rename where it has no hard links either (the check and the rename
// are then not one step, but nothing else is renaming the board's files at the same
// time).
int RenameNoReplace(Handle from_dir_handle, const char* from, Handle to_dir_handle, const char* to) {
  const int from_dir = Dir(from_dir_handle);
  const int to_dir = Dir(to_dir_handle);
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // Only these errors mean that the flag is unsupported; others, EEXIST among them, are the final
  // answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;

  struct stat info;
  if (::fstatat(from_dir, from, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // linkat fails with EEXIST when the target exists, which keeps the promise not to replace. Until
  // the unlink the file has both names.
  if (::linkat(from_dir, from, to_dir, to, 0) == 0) {
    if (::unlinkat(from_dir, from, 0) != 0) {
      // The new name is taken back so that a failed rename leaves the old one alone; the error is
      // saved first because that unlink may overwrite errno.
      const int error = errno;
      ::unlinkat(to_dir, to, 0);
      return error;
    }
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;

  // Not following links makes a dangling link count as an existing target.
  if (::fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (::renameat(from_dir, from, to_dir, to) != 0) return errno;
  return 0;
}

int FlushDirectory(Handle dir) { return ::fsync(dir) != 0 && !CannotFlush(errno) ? errno : 0; }

int FlushDirectoryAt(const std::filesystem::path& dir) {
  const int fd = OpenDirectory(dir);
  if (fd < 0) return errno;
  // The result is kept before the close, which could change errno.
  const int error = FlushDirectory(fd);
  ::close(fd);
  return error;
}

std::optional<Space> SpaceAt(const std::filesystem::path& path) {
  struct statvfs space;
  if (::statvfs(path.c_str(), &space) != 0) return std::nullopt;
  Space result;
  // f_bavail counts in units of f_frsize: 1000 blocks of 4096 bytes are 4,096,000 bytes. It leaves
  // out blocks reserved for root.
  result.block_size = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  result.free_blocks = space.f_bavail;
  // Some file systems (btrfs among them) make inodes as they go and report none at all.
  if (space.f_files != 0) result.free_entries = space.f_favail;
  return result;
}

std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::filesystem::path(resolved);
}

// flock covers the whole file but is advisory, so others can still read it. The lock belongs to
// the open file: a second open in this same process conflicts too, and any failure gives false.
bool TryLock(Handle file, bool exclusive) { return ::flock(file, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0; }

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace talvorn::os
