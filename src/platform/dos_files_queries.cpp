/*
 * Answers what a DOS name is on the host, how much space is left, who holds a lock and how a file
 * begins. Some questions go through Locate and can be settled from a held directory's list, while
 * others resolve the name to a path and ask the system directly. A name that leads nowhere gives
 * false, 0, -1 or none rather than an exception. KnownStampOf depends on the set of written files
 * that the opening calls fill, and LockExclusively is the one call here that can create a file.
 */
#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/dos_files.h"
#include "platform/host_text.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Fresh answers and remembered attributes both become stamps here, so the two can be compared
// field by field: identity, size and modification time.
DosFiles::FileStamp StampFrom(const FileAttributes& attributes) {
  return {{attributes.device, attributes.inode}, attributes.size, attributes.modified_ns};
}

}  // namespace

bool DosFiles::FileExists(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  return attributes && attributes->kind == os::Kind::kFile;
}

// An empty name is not turned away here, unlike in FileExists, because it can stand for the
// current directory; Locate decides whether it does.
bool DosFiles::DirectoryExists(std::string_view dos_name) const {
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  return attributes && attributes->kind == os::Kind::kDirectory;
}

bool DosFiles::EntryExists(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  if (!location) return false;
  // In a held directory the list alone answers, without a system call. Elsewhere the link itself
  // is asked about, so a dangling link still counts as an entry.
  if (location->dir != nullptr) return location->entry != nullptr;
  return os::InfoAt(os::kNoDirectory, location->name.c_str(), os::Follow::kNoLink).has_value();
}

bool DosFiles::IsReadOnly(std::string_view dos_name) const {
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  // False for a missing name too, so this alone does not show that a file can be written. The kind
  // is not looked at: a directory without owner write permission is also read-only.
  return attributes && !attributes->owner_writes;
}

bool DosFiles::IsPresent(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  // The owner's permission is tested apart from the access question below, because root may write
  // to a file whose mode forbids it, yet the DOS attribute must hold for root as well.
  if (!attributes || attributes->kind != os::Kind::kFile || !attributes->owner_writes) return false;
  return os::MayReadAndWrite(location->dir_handle(), location->name.c_str(), *attributes);
}

int64_t DosFiles::FreeSpace(std::string_view dos_dir) const {
  const auto letter = DriveLetterOf(dos_dir);
  if (!letter || !drives().HostDir(*letter)) return -1;
  auto path = Resolve(dos_dir);
  if (!path) return -1;
  // A directory that does not exist yet will be made on the file system of its nearest
  // existing ancestor.
  fs::path probe = *path;
  while (!os::InfoOfPath(probe, os::Follow::kLinks)) {
    // A path ending in a slash has an empty last part, and one parent_path would strip only the
    // slash. Taking it twice makes /srv/board/NEW/ step to /srv/board, just as /srv/board/NEW
    // does.
    const fs::path parent = probe.has_filename() ? probe.parent_path() : probe.parent_path().parent_path();
    // The root is its own parent and a one-part relative path has an empty one; both would
    // otherwise keep the loop from ending properly.
    if (parent == probe || parent.empty()) return -1;
    probe = parent;
  }
  const std::optional<os::Space> space = os::SpaceAt(probe);
  if (!space) return -1;
  const auto limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Division tests for overflow before the multiplication. With 4096-byte blocks the limit is 2^51
  // - 1 blocks; one more would make 2^63 bytes, which int64_t cannot hold, so the largest value is
  // returned. A block size of 0 skips the division and gives 0.
  if (space->block_size != 0 && space->free_blocks > limit / space->block_size) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(space->free_blocks * space->block_size);
}

// A held list can settle that a name is absent, but the attributes are asked of the system each
// time. StampOf relies on this to see a file's present size and time.
std::optional<os::FileInfo> DosFiles::InfoOfName(std::string_view dos_name) const {
  if (dos_name.empty()) return std::nullopt;
  const std::optional<Location> location = Locate(dos_name);
  if (!location) return std::nullopt;
  if (location->dir != nullptr && location->entry == nullptr) return std::nullopt;  // not listed: not there
  return os::InfoAt(location->dir_handle(), location->name.c_str(), os::Follow::kLinks);
}

std::optional<DosFiles::FileIdentity> DosFiles::IdentityOf(std::string_view dos_name) const {
  if (dos_name.empty()) return std::nullopt;
  const std::optional<Location> location = Locate(dos_name);
  const std::optional<FileAttributes> attributes = location ? AttributesOf(*location) : std::nullopt;
  if (!attributes) return std::nullopt;
  return FileIdentity{attributes->device, attributes->inode};
}

std::optional<DosFiles::FileStamp> DosFiles::StampOf(std::string_view dos_name) const {
  const std::optional<os::FileInfo> info = InfoOfName(dos_name);
  if (!info) return std::nullopt;
  return StampFrom(*info);
}

std::optional<DosFiles::FileStamp> DosFiles::KnownStampOf(std::string_view dos_name) const {
  if (dos_name.empty()) return std::nullopt;
  const std::optional<Location> location = Locate(dos_name);
  if (location && location->dir != nullptr) {
    // The held list has no such name, so asking the disk is needless.
    if (location->entry == nullptr) return std::nullopt;
    const std::optional<FileAttributes>& known = location->entry->second.attributes;
    // Remembered attributes serve only while the file has not been opened for writing since; a
    // written file falls through to a fresh StampOf, as does one not asked about before.
    if (known && !written_.contains({known->device, known->inode})) return StampFrom(*known);
  }
  return StampOf(dos_name);
}

DosFiles::LockAttempt DosFiles::LockExclusively(std::string_view dos_name) {
  LockAttempt attempt;
  const std::optional<fs::path> path = Resolve(dos_name);
  if (!path) {
    attempt.error = ENOENT;
    return attempt;
  }
  FileLock::Result result = FileLock::Take(*path);
  attempt.lock = std::move(result.lock);
  attempt.holder = result.holder;
  attempt.error = result.error;
  // Taking the lock may have created the file, so what is known of the directories may be out of
  // date.
  if (attempt.lock) Changed();
  return attempt;
}

std::optional<long> DosFiles::LockHolder(std::string_view dos_name) const {
  const std::optional<fs::path> path = Resolve(dos_name);
  // None covers both a name that leads nowhere and a lock for which no holder is found.
  return path ? FileLock::HolderOf(*path) : std::nullopt;
}

FileHolders DosFiles::HoldersOf(std::span<const fs::path> host_directories) const {
  return FindFileHolders(host_directories);
}

uint64_t DosFiles::RegularFileSize(std::string_view dos_name) const {
  const std::optional<fs::path> path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  const std::optional<os::FileInfo> info = path ? os::InfoOfPath(*path, os::Follow::kLinks) : std::nullopt;
  // An empty file and a missing one both give 0, so a caller that must tell them apart needs
  // FileExists as well.
  return info && info->kind == os::Kind::kFile ? info->size : 0;
}

std::optional<DosFiles::FileSystemSpace> DosFiles::SpaceOf(const fs::path& host_directory) const {
  const std::optional<os::FileInfo> info = os::InfoOfPath(host_directory, os::Follow::kLinks);
  // The directory must exist; there is no climb to an ancestor as in FreeSpace. The device goes
  // into the result so that callers can see when two directories share one file system and its
  // free blocks.
  const std::optional<os::Space> space = info ? os::SpaceAt(host_directory) : std::nullopt;
  if (!space) return std::nullopt;
  return FileSystemSpace{info->device, space->block_size, space->free_blocks, space->free_entries};
}

bool DosFiles::IsHostDirectory(const fs::path& host_path) const {
  const std::optional<os::FileInfo> info = os::InfoOfPath(host_path, os::Follow::kLinks);
  return info && info->kind == os::Kind::kDirectory;
}

bool DosFiles::HostDirectoryWritable(const fs::path& host_directory) const {
  return IsHostDirectory(host_directory) && os::MayChangeDirectory(host_directory);
}

std::vector<std::string> DosFiles::ListNames(std::string_view dos_dir) const {
  std::vector<std::string> names;
  const auto path = Resolve(dos_dir);
  if (!path) return names;
  std::error_code error;
  // The error_code forms keep a directory that cannot be opened from throwing: the loop is never
  // entered and the list stays empty.
  for (std::filesystem::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(HostText(it->path().filename()));
  }
  // The system lists entries in no promised order. The sort compares bytes, so B comes before a.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<DosFiles::FileStart> DosFiles::ReadFileStart(std::string_view dos_name, size_t max_bytes,
                                                           int* error) const {
  const auto failed = [error](int reason) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  const auto path = dos_name.empty() ? std::nullopt : Resolve(dos_name);
  if (!path) return failed(ENOENT);
  const os::Handle fd = os::OpenPath(*path, os::Open::kRead);
  if (fd < 0) return failed(errno);
  // For failures once the file is open. The reason is taken as a value before Close runs, so
  // closing cannot overwrite errno first.
  const auto fail = [fd, &failed](int reason) {
    os::Close(fd);
    return failed(reason);
  };
  // Asked of the open handle, not the path, so kind and size belong to the very file that is read.
  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!info) return fail(errno);
  if (info->kind != os::Kind::kFile) return fail(info->kind == os::Kind::kDirectory ? EISDIR : EINVAL);
  FileStart start;
  start.size = info->size;
  // `size` keeps the whole file's length while `bytes` holds only the start: a file of 10 bytes
  // with a limit of 4 gives size 10 and 4 bytes, and one of 3 bytes gives all 3.
  start.bytes.resize(static_cast<size_t>(std::min<uint64_t>(start.size, max_bytes)));
  size_t done = 0;
  while (done < start.bytes.size()) {
    const ssize_t got = os::Read(fd, start.bytes.data() + done, start.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 here means the file became shorter after its size was taken. The system sets no
    // errno for that, so EIO stands in.
    if (got <= 0) return fail(got < 0 ? errno : EIO);
    done += static_cast<size_t>(got);
  }
  os::Close(fd);
  return start;
}

namespace {

// Itself no link.
std::optional<os::Kind> PlainKind(const std::optional<std::filesystem::path>& path) {
  // With links not followed, a link to a directory reports its own kind and so passes neither
  // IsPlainDirectory nor IsPlainFile. None, for an empty or missing name, compares unequal to both
  // kinds.
  const std::optional<os::FileInfo> info = path ? os::InfoOfPath(*path, os::Follow::kNoLink) : std::nullopt;
  return info ? std::optional(info->kind) : std::nullopt;
}

}  // namespace

bool DosFiles::IsPlainDirectory(std::string_view dos_name) const {
  return PlainKind(dos_name.empty() ? std::nullopt : Resolve(dos_name)) == os::Kind::kDirectory;
}

bool DosFiles::IsPlainFile(std::string_view dos_name) const {
  return PlainKind(dos_name.empty() ? std::nullopt : Resolve(dos_name)) == os::Kind::kFile;
}

}  // namespace talvorn
