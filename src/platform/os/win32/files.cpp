// The file calls of the operating-system seam on Windows, through the wide API. Every
// file is opened sharing reading, writing and deletion, so that an open file can be
// renamed or erased as on Linux.
#include <cerrno>
#include <climits>

#include "platform/os/win32/win32.h"

namespace talvorn::os {
namespace {

using win32::Failed;
using win32::FromHandle;
using win32::PathAt;
using win32::ToHandle;
using win32::Wide;

// Carries out the seam's file operations with Win32 calls and gives the results in POSIX terms.
// Calls that take a directory handle and a name build a full wide path through PathAt; opening and
// asking for information then share OpenWide and InfoOfWide with the calls that take a path.
// Failures come back in two ways: most calls return a failure value and set errno through Failed,
// while removing, making a directory and renaming return the errno value itself. Positioned
// transfers save and restore the file position around the system call, so a handle must not be
// used from two threads at once if its position matters.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Other kinds of reparse point are not links here: they are reported as the file or directory
// their remaining attributes describe.
bool IsLink(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool IsLinkHandle(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         IsLink(tag.FileAttributes, tag.ReparseTag);
}

// Since 1601 in 100 ns, as nanoseconds since 1970.
int64_t UnixNanoseconds(FILETIME time) {
  const int64_t ticks = (int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // For example, 116,444,736,010,000,000 ticks are 10,000,000 past the start of 1970, which gives
  // 1,000,000,000 ns, one second. Earlier times come out negative.
  return (ticks - 116'444'736'000'000'000) * 100;
}

// Turns the mode into three choices: the access asked for, what happens when the file exists or is
// missing, and whether a link at the end of the path is followed. kRead and kReadNoWait come to
// the same thing here.
Handle OpenWide(const std::wstring& path, Open how) {
  DWORD access = GENERIC_READ;
  DWORD creation = OPEN_EXISTING;
  // Directories open too, as they do on Linux: reading one then fails.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  bool no_link = false;
  switch (how) {
    case Open::kRead:
    case Open::kReadNoWait:
      break;
    case Open::kReadNoLink:
      no_link = true;
      break;
    case Open::kReadWrite:
      access |= GENERIC_WRITE;
      break;
    case Open::kReadWriteNoLink:
      access |= GENERIC_WRITE;
      no_link = true;
      break;
    case Open::kNewWriteOnly:
      // Assigned rather than added, so that the read access set above is dropped.
      access = GENERIC_WRITE;
      creation = CREATE_NEW;
      no_link = true;
      break;
    case Open::kNewReadWrite:
      access |= GENERIC_WRITE;
      creation = CREATE_NEW;
      no_link = true;
      break;
    case Open::kLockFile:
      access |= GENERIC_WRITE;
      // Opens the file when it exists and creates it when it does not; existing contents are kept,
      // unlike with CREATE_ALWAYS.
      creation = OPEN_ALWAYS;
      no_link = true;
      break;
  }
  // The link itself is opened instead of its target, which is what lets the check below see it.
  if (no_link) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE file = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, creation, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(kNoHandle);
  // Asked of the open handle rather than of the path, so the answer concerns the very file that
  // was opened, even if the name has since been given to another.
  if (no_link && creation == OPEN_EXISTING && IsLinkHandle(file)) {
    ::CloseHandle(file);
    errno = ELOOP;
    return kNoHandle;
  }
  return FromHandle(file);
}

// Opened only to be asked about: no access, so that nothing is refused but a file
// another program holds without sharing it.
std::optional<FileInfo> InfoOfWide(const std::wstring& path, Follow follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (follow == Follow::kNoLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Only a sharing violation goes on to the directory's record; any other error is final.
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return Failed(std::optional<FileInfo>());
    // What the directory says of it, without its identity.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return Failed(std::optional<FileInfo>());
    FileInfo info;
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kDirectory : Kind::kFile;
    info.owner_reads = true;
    info.owner_writes = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    info.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // The attribute data has no link count, so one is assumed.
    info.links = 1;
    info.modified_ns = UnixNanoseconds(data.ftLastWriteTime);
    return info;
  }
  std::optional<FileInfo> info = InfoOf(FromHandle(file));
  // Saved before CloseHandle, which may change the last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!info) errno = win32::ErrnoOf(error);
  return info;
}

}  // namespace

Handle OpenAt(Handle dir, const char* name, Open how) { return OpenWide(PathAt(dir, name), how); }

Handle OpenPath(const std::filesystem::path& path, Open how) { return OpenWide(path.wstring(), how); }

Handle OpenDirectory(const std::filesystem::path& path) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, and with it still opens
  // plain files, so the attributes have to be checked afterwards.
  const HANDLE dir = ::CreateFileW(path.wstring().c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return Failed(kNoHandle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(dir, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(dir);
    errno = ENOTDIR;
    return kNoHandle;
  }
  return FromHandle(dir);
}

int Close(Handle handle) { return ::CloseHandle(ToHandle(handle)) ? 0 : Failed(-1); }

// The length is capped at INT_MAX because ReadFile counts in 32 bits. A larger request comes back
// short, and the caller has to go on from there.
ssize_t Read(Handle file, void* data, size_t count) {
  DWORD got = 0;
  if (!::ReadFile(ToHandle(file), data, static_cast<DWORD>(std::min<size_t>(count, INT_MAX)), &got, nullptr)) {
    // The end of the data, or a pipe whose writer has gone, reads as 0 bytes, as read() has it.
    if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    // What ReadFile says of a directory, which OpenWide lets through. The general mapping would
    // make it ENOTSUP, where Linux gives EISDIR.
    if (::GetLastError() == ERROR_INVALID_FUNCTION) {
      errno = EISDIR;
      return -1;
    }
    return Failed(-1);
  }
  return got;
}

// With an offset, ReadFile and WriteFile move the file's position too, which pread and
// pwrite do not: the position is put back.
ssize_t ReadAt(Handle file, void* data, size_t count, uint64_t offset) {
  // When the position cannot be had this is -1, and nothing is put back at the end.
  const int64_t position = Position(file);
  OVERLAPPED at{};
  // The offset is passed in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  ssize_t result = got;
  if (::ReadFile(ToHandle(file), data, static_cast<DWORD>(std::min<size_t>(count, INT_MAX)), &got, &at)) {
    result = got;
  } else if (::GetLastError() == ERROR_HANDLE_EOF) {
    // Given an explicit offset, ReadFile reports a read starting at or past the end as an error,
    // not as an empty success.
    result = 0;
  } else {
    result = ::GetLastError() == ERROR_INVALID_FUNCTION ? (errno = EISDIR, -1) : Failed(-1);
  }
  if (position >= 0) SetPosition(file, static_cast<uint64_t>(position));
  return result;
}

ssize_t Write(Handle file, const void* data, size_t count) {
  DWORD done = 0;
  if (!::WriteFile(ToHandle(file), data, static_cast<DWORD>(std::min<size_t>(count, INT_MAX)), &done, nullptr)) {
    return Failed(-1);
  }
  return done;
}

ssize_t WriteAt(Handle file, const void* data, size_t count, uint64_t offset) {
  const int64_t position = Position(file);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  const ssize_t result =
      ::WriteFile(ToHandle(file), data, static_cast<DWORD>(std::min<size_t>(count, INT_MAX)), &done, &at)
          ? static_cast<ssize_t>(done)
          : Failed(ssize_t{-1});
  // Putting the position back can itself fail and set errno, so the outcome of the write is kept
  // across it.
  const int error = errno;
  if (position >= 0) SetPosition(file, static_cast<uint64_t>(position));
  errno = error;
  return result;
}

// Sets the end through the handle's information, which leaves the file position alone, where
// SetEndOfFile would need it moved first. A size beyond the present end extends the file.
int Truncate(Handle file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(ToHandle(file), FileEndOfFileInfo, &end, sizeof end) ? 0 : Failed(-1);
}

int SetPosition(Handle file, uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(ToHandle(file), to, nullptr, FILE_BEGIN) ? 0 : Failed(-1);
}

int64_t Position(Handle file) {
  LARGE_INTEGER at{};
  // A move of zero bytes from the current position changes nothing and reports where it is.
  if (!::SetFilePointerEx(ToHandle(file), LARGE_INTEGER{}, &at, FILE_CURRENT)) return Failed(int64_t{-1});
  return at.QuadPart;
}

// FlushFileBuffers needs a handle opened for writing; one opened with kRead is refused.
int Sync(Handle file) { return ::FlushFileBuffers(ToHandle(file)) ? 0 : Failed(-1); }

// Windows has no hint to start writing back: the handle is only kept, as asked.
Handle StartWriteBack(Handle file) {
  // The duplicate refers to the same open file, so it shares its position, but it has to be closed
  // separately.
  HANDLE kept = INVALID_HANDLE_VALUE;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, ToHandle(file), process, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return Failed(kNoHandle);
  }
  return FromHandle(kept);
}

std::optional<FileInfo> InfoAt(Handle dir, const char* name, Follow follow) {
  return InfoOfWide(PathAt(dir, name), follow);
}

std::optional<FileInfo> InfoOfPath(const std::filesystem::path& path, Follow follow) {
  return InfoOfWide(path.wstring(), follow);
}

std::optional<FileInfo> InfoOf(Handle file) {
  BY_HANDLE_FILE_INFORMATION found{};
  if (!::GetFileInformationByHandle(ToHandle(file), &found)) return Failed(std::optional<FileInfo>());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // The tag costs a second call, so it is asked for only when there is one. If that call fails the
  // tag stays zero and the entry is not taken for a link.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::GetFileInformationByHandleEx(ToHandle(file), FileAttributeTagInfo, &tag, sizeof tag);
  }
  FileInfo info;
  // Links are tested first because a link to a directory carries the directory attribute as well.
  if (IsLink(found.dwFileAttributes, tag.ReparseTag)) {
    info.kind = Kind::kLink;
  } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = Kind::kDirectory;
  } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    info.kind = Kind::kOther;
  } else {
    info.kind = Kind::kFile;
  }
  info.owner_reads = true;
  info.owner_writes = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info.device = found.dwVolumeSerialNumber;
  // The index arrives in two halves: high 1 and low 2 give 0x100000002. It identifies a file only
  // together with the volume's number above.
  info.inode = (uint64_t{found.nFileIndexHigh} << 32) | found.nFileIndexLow;
  info.size = info.kind == Kind::kDirectory ? 0 : (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  info.links = found.nNumberOfLinks;
  info.modified_ns = UnixNanoseconds(found.ftLastWriteTime);
  return info;
}

// Windows keeps no owner's bits: the read-only attribute says it.
bool MayReadAndWrite(Handle, const char*, const FileInfo& info) { return info.owner_reads && info.owner_writes; }

bool MayChangeDirectory(const std::filesystem::path& dir) {
  const DWORD attributes = ::GetFileAttributesW(dir.wstring().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExecutable(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  DWORD kind = 0;
  // Looks at the file's contents rather than its extension, so a batch file or a DLL does not
  // count as executable.
  return ::GetBinaryTypeW(path.wstring().c_str(), &kind) != 0;
}

bool ListDirectory(Handle dir, const std::function<void(std::string_view name, Kind kind)>& entry) {
  // The search takes a path pattern, not a handle, so the directory's present path is recovered
  // first.
  const std::wstring path = win32::PathOf(ToHandle(dir));
  if (path.empty()) return Failed(false);
  const std::wstring pattern = path + (path.back() == L'\\' ? L"*" : L"\\*");
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH);
  // Nothing matching the pattern is a complete, empty listing; other errors set errno and give
  // false.
  if (listing == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND || Failed(false);
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // For a reparse point, dwReserved0 holds its tag, which saves opening each entry.
    const Kind kind = IsLink(found.dwFileAttributes, found.dwReserved0)              ? Kind::kLink
                      : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kDirectory
                                                                                  : Kind::kFile;
    entry(win32::Narrow(name), kind);
  } while (::FindNextFileW(listing, &found));
  // FindNextFileW returns false both at the end and on an error, and only the last error tells
  // them apart, so it is read before FindClose. On an error, the entries found so far have already
  // been passed to the callback.
  const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  if (!complete) errno = win32::ErrnoOf(::GetLastError());
  ::FindClose(listing);
  return complete;
}

int RemoveFileAt(Handle dir, const char* name) {
  return ::DeleteFileW(PathAt(dir, name).c_str()) ? 0 : win32::ErrnoOf(::GetLastError());
}

int MakeDirectoryAt(Handle dir, const char* name) {
  return ::CreateDirectoryW(PathAt(dir, name).c_str(), nullptr) ? 0 : win32::ErrnoOf(::GetLastError());
}

int RemoveDirectoryAt(Handle dir, const char* name) {
  return ::RemoveDirectoryW(PathAt(dir, name).c_str()) ? 0 : win32::ErrnoOf(::GetLastError());
}

// Windows cannot flush a directory: the rename itself is written through instead, and
// returns once the file system has it on the disk.
int RenameNoReplace(Handle from_dir, const char* from, Handle to_dir, const char* to) {
  // Without MOVEFILE_REPLACE_EXISTING a name already taken fails, as EEXIST; without
  // MOVEFILE_COPY_ALLOWED a move to another volume fails, as EXDEV, instead of turning into a
  // copy.
  return ::MoveFileExW(PathAt(from_dir, from).c_str(), PathAt(to_dir, to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? 0
             : win32::ErrnoOf(::GetLastError());
}

int FlushDirectory(Handle) { return 0; }

int FlushDirectoryAt(const std::filesystem::path&) { return 0; }

std::optional<Space> SpaceAt(const std::filesystem::path& path) {
  std::filesystem::path dir = path;
  const DWORD attributes = ::GetFileAttributesW(dir.wstring().c_str());
  // GetDiskFreeSpaceExW wants a directory, so a file is replaced by the one that holds it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) dir = dir.parent_path();
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(dir.wstring().c_str(), &available, nullptr, nullptr)) return Failed(std::optional<Space>());
  Space space;
  // Stands when the volume's cluster size cannot be had, and keeps the division below from
  // dividing by zero.
  space.block_size = 4096;
  wchar_t root[MAX_PATH + 1] = {};
  DWORD sectors = 0;
  DWORD sector_bytes = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  if (::GetVolumePathNameW(dir.wstring().c_str(), root, MAX_PATH) &&
      ::GetDiskFreeSpaceW(root, &sectors, &sector_bytes, &free_clusters, &clusters) && sectors * sector_bytes != 0) {
    space.block_size = uint64_t{sectors} * sector_bytes;
  }
  // The bytes available to this user, quotas included, in whole blocks: 10,000,000 bytes with 8
  // sectors of 512 bytes to a cluster give 2441 blocks of 4096.
  space.free_blocks = available.QuadPart / space.block_size;
  return space;
}

std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path) {
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so links are followed and the handle's path is
  // that of the target. The path therefore has to exist.
  const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(std::optional<std::filesystem::path>());
  std::wstring real = win32::PathOf(file);
  ::CloseHandle(file);
  if (real.empty()) return std::nullopt;
  return std::filesystem::path(real);
}

// Far past the process id at the start; a lock beyond the end of a file is allowed.
bool TryLock(Handle file, bool exclusive) {
  OVERLAPPED at{};
  // The locked byte lies at 2^32. Windows enforces such locks against reads and writes through
  // other handles, so a lock over the contents would keep others from reading them.
  at.OffsetHigh = 1;
  // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for the other holder instead of
  // returning false.
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return ::LockFileEx(ToHandle(file), flags, 0, 1, 0, &at) != 0;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace talvorn::os
