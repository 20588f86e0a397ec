#include "platform/dos_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/content_hash.h"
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
int EraseHostFile(int dir_fd, const char* name) {
  struct stat info;
  if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return EACCES;
  if (::unlinkat(dir_fd, name, 0) != 0) return errno;
  return 0;
}

// Renames without ever replacing the target. Falls back to link and unlink where the file
// system does not know RENAME_NOREPLACE, and to a checked rename where it has no hard
// links either (the check and the rename are then not one step, but nothing else is
// renaming the board's files at the same time).
int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;

  struct stat info;
  if (::fstatat(from_dir, from, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (::linkat(from_dir, from, to_dir, to, 0) == 0) {
    if (::unlinkat(from_dir, from, 0) != 0) {
      const int error = errno;
      ::unlinkat(to_dir, to, 0);
      return error;
    }
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;

  if (::fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (::renameat(from_dir, from, to_dir, to) != 0) return errno;
  return 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int DirFd(const HeldDirectory* dir) { return dir != nullptr ? dir->fd() : AT_FDCWD; }

// The time is kept for the check that no file changed between the board's reading and
// F10, which can only refuse a run; whether a file is the run's, an original or the
// board's is decided by its bytes alone (run_journal.cpp), never by this time.
FileAttributes AttributesFrom(const struct stat& info) {
  return {info.st_mode,
          info.st_uid,
          info.st_dev,
          info.st_ino,
          static_cast<uint64_t>(info.st_size),
          int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Follows symbolic links, as opening the name would.
std::optional<FileAttributes> AskAttributes(int dir_fd, const char* name) {
  struct stat info;
  if (::fstatat(dir_fd, name, &info, 0) != 0) return std::nullopt;
  return AttributesFrom(info);
}

// Runs `work` over the indices [0, count), a share at a time: each share's work is
// system calls of its own, so on several processors shares go side by side. Signals stay
// with the program's own thread, which handles them: the helpers start with every signal
// blocked. Without a thread to be had, this thread does every share.
void ShareOut(size_t count, const std::function<void(size_t begin, size_t end)>& work) {
  constexpr size_t kWorthAThread = 512;
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t shares = 1 + std::min<size_t>({processors - 1, 3, count / kWorthAThread});
  const auto share_of = [&](size_t share) { work(count * share / shares, count * (share + 1) / shares); };
  std::vector<std::thread> helpers;
  helpers.reserve(shares - 1);
  {
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    try {
      for (size_t share = 1; share < shares; ++share) helpers.emplace_back(share_of, share);
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  }
  share_of(0);
  for (std::thread& helper : helpers) helper.join();
  for (size_t share = helpers.size() + 1; share < shares; ++share) share_of(share);
}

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

// A board file may be a link (the run moves the link, and finds it again by what it
// leads to); only a regular file is read, and nothing opened can block or become the
// terminal.
std::optional<DosFiles::FileFingerprint> FingerprintAt(int dir_fd, const char* name, bool legacy = false) {
  constexpr size_t kPart = DosFiles::kFingerprintBytes;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<DosFiles::FileFingerprint> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    DosFiles::FileFingerprint print;
    print.size = static_cast<uint64_t>(info.st_size);
    print.id = {info.st_dev, info.st_ino};
    uint8_t bytes[2 * kPart];
    const size_t head = static_cast<size_t>(std::min<uint64_t>(print.size, kPart));
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(print.size - head, kPart));
    // A small file is its head and tail in one read.
    const bool whole = head + tail == print.size;
    if (whole ? ReadAt(fd, {bytes, head + tail}, 0)
              : ReadAt(fd, {bytes, head}, 0) &&
                    ReadAt(fd, {bytes + head, tail}, static_cast<off_t>(print.size - tail))) {
      print.content = legacy ? LegacyHashBytes({bytes, head + tail}, print.size) : HashBytes({bytes, head + tail}, print.size);
      result = print;
    }
  }
  ::close(fd);
  return result;
}

std::optional<ContentHash> FullContentAt(int dir_fd, const char* name) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<ContentHash> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    ContentHasher hasher;
    std::vector<uint8_t> chunk(256 * 1024);
    bool read_all = true;
    for (;;) {
      const ssize_t got = ::read(fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        read_all = false;
        break;
      }
      if (got == 0) break;
      hasher.Add({chunk.data(), static_cast<size_t>(got)});
    }
    if (read_all) result = hasher.Digest();
  }
  ::close(fd);
  return result;
}

DosFiles::FileStamp StampFrom(const FileAttributes& attributes) {
  return {{attributes.device, attributes.inode}, attributes.size, attributes.modified_ns};
}

// Whether an entry is a symbolic link: as its directory's listing said, or, where the
// file system does not say, as asked once.
bool IsLink(int dir_fd, HeldDirectory::Entry& entry) {
  EntryFacts& facts = entry.second;
  if (facts.type == DT_UNKNOWN) {
    struct stat info;
    if (::fstatat(dir_fd, entry.first.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    facts.type = static_cast<unsigned char>(IFTODT(info.st_mode));
    if (!S_ISLNK(info.st_mode)) facts.attributes = AttributesFrom(info);
  }
  return facts.type == DT_LNK;
}

}  // namespace

DosFiles::DosFiles() : user_(::geteuid()) {}
DosFiles::DosFiles(DriveMap drives) : drives_(std::move(drives)), user_(::geteuid()) {}
DosFiles::~DosFiles() = default;

void DosFiles::HoldDirectories() {
  if (hold_depth_++ == 0) {
    held_ = std::make_unique<HeldDirectories>();
    written_.clear();
  }
  Changed();
}

void DosFiles::LookAgain() {
  if (held_) held_ = std::make_unique<HeldDirectories>();
  written_.clear();
  Changed();
}

void DosFiles::ReleaseDirectories() {
  if (hold_depth_ > 0 && --hold_depth_ == 0) {
    held_.reset();
    written_.clear();
  }
  Changed();
}

namespace {

// Absolute and without "." or ".."; no link followed, letter case as given.
fs::path AbsoluteSpelling(std::string_view host_name) {
  fs::path path{std::string(host_name)};
  if (path.is_relative()) {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    if (!error) path = cwd / path;
  }
  return path.lexically_normal();
}

}  // namespace

void DosFiles::SetBoard(std::string_view wildcat_dir, const std::vector<std::string>& own_files) {
  board_ = BoardBaseOf(wildcat_dir);
  own_files_.clear();
  for (const std::string& name : own_files) own_files_.insert(AbsoluteSpelling(name));
  Changed();
}

bool DosFiles::IsOwnFile(std::string_view name) const {
  return !own_files_.empty() && !name.empty() && own_files_.contains(AbsoluteSpelling(name));
}

DosFiles::Spelling DosFiles::Spell(std::string_view dos_name) const {
  if (DriveLetterOf(dos_name)) return {false, std::string(dos_name)};
  if (!board_ || IsOwnFile(dos_name)) return {true, std::string(dos_name)};
  return {false, OnBoard(*board_, dos_name)};
}

std::optional<fs::path> DosFiles::ResolveAnew(std::string_view dos_name) const {
  const Spelling spelling = Spell(dos_name);
  return spelling.host ? ResolveHostPath(spelling.name) : ResolveDosPath(drives_, spelling.name);
}

ContainmentCheck& DosFiles::Containments() const {
  if (!containment_ || containment_generation_ != generation_) {
    containment_ = std::make_unique<ContainmentCheck>(drives_);
    containment_generation_ = generation_;
  }
  return *containment_;
}

std::optional<fs::path> DosFiles::LeadsTo(std::string_view dos_name) const {
  const std::optional<fs::path> path = Resolve(dos_name);
  if (!path || dos_name.empty()) return std::nullopt;
  return Containments().LeadsTo(*path);
}

bool DosFiles::IsHostName(std::string_view dos_name) const {
  return !DriveLetterOf(dos_name) && (!board_ || IsOwnFile(dos_name));
}

Containment DosFiles::CheckContainment(std::string_view dos_name) const {
  if (IsHostName(dos_name)) return {Containment::Kind::kInside};
  Containments();
  // Thousands of names of a few held directories: only a link at the name itself can
  // lead anywhere but where its directory leads, and the directory is judged once.
  if (held_) {
    const std::optional<Location> location = Locate(dos_name);
    if (location && location->dir != nullptr) {
      if (location->entry == nullptr || !IsLink(location->dir->fd(), *location->entry)) {
        return containment_->CheckNonLinkIn(location->dir->host_path());
      }
    }
  }
  const std::optional<fs::path> path = Resolve(dos_name);
  if (!path) return {Containment::Kind::kOutsideDrives};
  return containment_->Check(*path);
}

std::optional<DosFiles::Location> DosFiles::Locate(std::string_view dos_name) const {
  if (!held_) return LocateAnew(dos_name);
  for (const Remembered& known : remembered_) {
    if (known.generation == generation_ && known.dos_name == dos_name) return known.location;
  }
  std::optional<Location> location = LocateAnew(dos_name);
  if (location) {
    Remembered& slot = remembered_[next_remembered_];
    next_remembered_ = (next_remembered_ + 1) % remembered_.size();
    slot.dos_name = dos_name;
    slot.location = *location;
    slot.generation = generation_;
  }
  return location;
}

std::optional<DosFiles::Location> DosFiles::LocateAnew(std::string_view given_name) const {
  // Names from a drive, as nearly all are, are taken as they stand, without a copy.
  Spelling spelling;
  std::string_view dos_name = given_name;
  if (!DriveLetterOf(given_name)) {
    spelling = Spell(given_name);
    if (spelling.host) {
      std::optional<fs::path> path = ResolveHostPath(spelling.name);
      if (!path) return std::nullopt;
      Location location;
      location.name = std::move(path->native());
      return location;
    }
    dos_name = spelling.name;
  }
  // Held directories serve names of a file in a directory given from a drive; anything
  // else ("." or ".." last, a trailing separator) is resolved as a whole.
  if (held_ && !dos_name.empty() && dos_name.find('\0') == std::string_view::npos) {
    size_t split = dos_name.size();
    while (split > 0 && !IsSeparator(dos_name[split - 1])) --split;
    const bool from_drive = DriveLetterOf(dos_name).has_value();
    if (split == 0 && from_drive) split = 2;
    const std::string_view component = dos_name.substr(split);
    if ((split > 0 && (from_drive || IsSeparator(dos_name[0]))) && !component.empty() && component != "." &&
        component != "..") {
      HeldDirectory* dir = held_->Get(dos_name.substr(0, split), [this](std::string_view dos_dir) {
        return ResolveDosPath(drives_, dos_dir);
      });
      if (dir != nullptr) {
        Location location;
        location.dir = dir;
        location.entry = dir->Find(component);
        location.name = location.entry != nullptr ? location.entry->first : UpperCaseCp437(component);
        return location;
      }
    }
  }
  std::optional<fs::path> path = ResolveDosPath(drives_, dos_name);
  if (!path) return std::nullopt;
  Location location;
  location.name = std::move(path->native());
  return location;
}

fs::path DosFiles::HostPath(const Location& location) {
  return location.dir != nullptr ? location.dir->host_path() / location.name : fs::path(location.name);
}

std::optional<FileAttributes> DosFiles::AttributesOf(const Location& location) {
  if (location.dir != nullptr) {
    if (location.entry == nullptr) return std::nullopt;
    if (location.entry->second.attributes) return location.entry->second.attributes;
  }
  const std::optional<FileAttributes> attributes = AskAttributes(DirFd(location.dir), location.name.c_str());
  if (attributes && location.entry != nullptr) location.entry->second.attributes = attributes;
  return attributes;
}

void DosFiles::LearnAttributes(std::span<const std::string_view> dos_names) const {
  if (!held_) return;
  struct Asked {
    HeldDirectory::Entry* entry;
    int dir_fd;
    std::optional<FileAttributes> learnt;
  };
  std::vector<Asked> asked;
  asked.reserve(dos_names.size());
  for (const std::string_view dos_name : dos_names) {
    const std::optional<Location> location = LocateAnew(dos_name);
    if (!location || location->entry == nullptr || location->entry->second.attributes) continue;
    asked.push_back({location->entry, location->dir->fd(), std::nullopt});
  }
  // A name may come more than once (a file renamed, then its name given to another).
  std::sort(asked.begin(), asked.end(), [](const Asked& x, const Asked& y) { return x.entry < y.entry; });
  asked.erase(std::unique(asked.begin(), asked.end(), [](const Asked& x, const Asked& y) { return x.entry == y.entry; }),
              asked.end());
  ShareOut(asked.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) asked[i].learnt = AskAttributes(asked[i].dir_fd, asked[i].entry->first.c_str());
  });
  for (const Asked& one : asked) {
    if (one.learnt) one.entry->second.attributes = one.learnt;
  }
}

std::optional<DosFiles::FileFingerprint> DosFiles::FingerprintOf(std::string_view dos_name, bool legacy) const {
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location || (location->dir != nullptr && location->entry == nullptr)) return std::nullopt;
  return FingerprintAt(DirFd(location->dir), location->name.c_str(), legacy);
}

std::optional<ContentHash> DosFiles::FullContentOf(std::string_view dos_name) const {
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location || (location->dir != nullptr && location->entry == nullptr)) return std::nullopt;
  return FullContentAt(DirFd(location->dir), location->name.c_str());
}

std::vector<std::optional<DosFiles::FileFingerprint>> DosFiles::FingerprintsOf(
    std::span<const std::string_view> dos_names) const {
  struct Asked {
    int dir_fd = AT_FDCWD;
    std::string name;
    bool there = false;
  };
  std::vector<Asked> asked(dos_names.size());
  for (size_t i = 0; i < dos_names.size(); ++i) {
    const std::optional<Location> location = dos_names[i].empty() ? std::nullopt : Locate(dos_names[i]);
    if (!location || (location->dir != nullptr && location->entry == nullptr)) continue;
    asked[i] = {DirFd(location->dir), location->name, true};
  }
  std::vector<std::optional<FileFingerprint>> prints(dos_names.size());
  ShareOut(asked.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (asked[i].there) prints[i] = FingerprintAt(asked[i].dir_fd, asked[i].name.c_str());
    }
  });
  return prints;
}

// The program's own changes keep the held lists current and end what was remembered.
void DosFiles::Made(const Location& location, EntryFacts facts) {
  if (location.dir != nullptr) location.dir->Added(location.name, facts);
  Changed();
}

std::optional<DosFiles::FileIdentity> DosFiles::Writing(const Location& location) {
  Location written = location;
  if (location.dir != nullptr) written.entry = location.dir->Find(location.name);  // a new file has its entry only now
  const std::optional<FileAttributes> attributes = AttributesOf(written);
  if (!attributes) return std::nullopt;
  if (location.dir != nullptr) written_.insert({attributes->device, attributes->inode});
  return FileIdentity{attributes->device, attributes->inode};
}

OpenFileIo& DosFiles::IoForNew(std::string_view dos_name, HashingIo*& hashing) {
  hashing = nullptr;
  if (!written_files_) return *io_;
  hashing = &written_files_->ForNewFile(std::string(dos_name), *io_);
  return *hashing;
}

OpenFileIo& DosFiles::IoForExisting(const Location& location, HashingIo*& hashing) {
  hashing = nullptr;
  if (!written_files_) return *io_;
  const std::optional<FileAttributes> attributes = AttributesOf(location);
  if (!attributes) return *io_;
  hashing = written_files_->Find({attributes->device, attributes->inode});
  return hashing != nullptr ? static_cast<OpenFileIo&>(*hashing) : *io_;
}

void DosFiles::RecordWrites(WriteRecorder& recorder) {
  StopRecordingWrites();
  written_files_ = std::make_unique<WrittenFiles>(recorder);
}

void DosFiles::StopRecordingWrites() {
  if (!written_files_) return;
  written_files_->Detach();
  ended_recordings_.push_back(std::move(written_files_));
}

const HashingIo* DosFiles::WrittenFileAt(std::string_view dos_name) const {
  if (!written_files_) return nullptr;
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location) return nullptr;
  const std::optional<FileAttributes> attributes = AttributesOf(*location);
  if (!attributes) return nullptr;
  return written_files_->Written({attributes->device, attributes->inode});
}

EntryFacts DosFiles::Gone(const Location& location) {
  EntryFacts facts;
  if (location.dir != nullptr) facts = location.dir->Removed(location.name);
  Changed();
  return facts;
}

std::optional<fs::path> DosFiles::Resolve(std::string_view dos_name) const {
  if (!held_) return ResolveAnew(dos_name);
  const std::optional<Location> location = Locate(dos_name);
  if (!location) return std::nullopt;
  return HostPath(*location);
}

std::optional<DosFiles::HostEntry> DosFiles::ResolveEntry(std::string_view dos_name) const {
  // Each name once (a plan's): nothing to remember it for.
  std::optional<Location> location = LocateAnew(dos_name);
  if (!location) return std::nullopt;
  resolved_name_ = std::move(location->name);
  if (location->dir != nullptr) return HostEntry{location->dir->host_path().native(), resolved_name_};
  const size_t slash = resolved_name_.rfind('/');
  if (slash == std::string::npos) return HostEntry{{}, resolved_name_};
  resolved_directory_.assign(resolved_name_, 0, slash == 0 ? 1 : slash);
  resolved_name_.erase(0, slash + 1);
  return HostEntry{resolved_directory_, resolved_name_};
}

bool DosFiles::FileExists(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  return attributes && S_ISREG(attributes->mode);
}

bool DosFiles::DirectoryExists(std::string_view dos_name) const {
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  return attributes && S_ISDIR(attributes->mode);
}

bool DosFiles::EntryExists(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  if (!location) return false;
  if (location->dir != nullptr) return location->entry != nullptr;
  struct stat info;
  return ::fstatat(AT_FDCWD, location->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool DosFiles::IsReadOnly(std::string_view dos_name) const {
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  return attributes && (attributes->mode & S_IWUSR) == 0;
}

bool DosFiles::IsPresent(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const auto location = Locate(dos_name);
  const auto attributes = location ? AttributesOf(*location) : std::nullopt;
  if (!attributes || !S_ISREG(attributes->mode) || (attributes->mode & S_IWUSR) == 0) return false;
  // Someone else's file may carry the owner's write bit and still be closed to us; our
  // own file, or any file to root, opens as its owner bits say.
  if (user_ == 0 || (attributes->owner == user_ && (attributes->mode & S_IRUSR) != 0)) return true;
  return ::faccessat(DirFd(location->dir), location->name.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::optional<RecordFile> DosFiles::OpenRecords(std::string_view dos_name, size_t record_size) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForExisting(*location, hashing);
  return Opened(*location, RecordFile::Open(HostPath(*location), record_size, io), false, hashing);
}

std::optional<RecordFile> DosFiles::CreateRecords(std::string_view dos_name, size_t record_size) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForNew(dos_name, hashing);
  return Opened(*location, RecordFile::Create(HostPath(*location), record_size, io), true, hashing);
}

std::optional<TextReader> DosFiles::OpenText(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  return TextReader::Open(HostPath(*location), held_line_limit_, *io_);
}

std::optional<TextWriter> DosFiles::CreateText(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForNew(dos_name, hashing);
  return Opened(*location, TextWriter::Create(HostPath(*location), io), true, hashing);
}

std::optional<TextWriter> DosFiles::AppendText(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) return std::nullopt;
  HashingIo* hashing = nullptr;
  OpenFileIo& io = IoForExisting(*location, hashing);
  return Opened(*location, TextWriter::Append(HostPath(*location), io), true, hashing);
}

int DosFiles::EraseLocated(const std::optional<Location>& location, std::string_view dos_name) {
  if (!location || dos_name.empty()) return ENOENT;
  const int error = EraseHostFile(DirFd(location->dir), location->name.c_str());
  if (error == 0) Gone(*location);
  return error;
}

bool DosFiles::Erase(std::string_view dos_name) { return EraseLocated(Locate(dos_name), dos_name) == 0; }

void DosFiles::EraseOrFail(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  const int error = EraseLocated(location, dos_name);
  if (error != 0) {
    ThrowSystemFailure(error, FailureSite::kErase,
                       Describe(dos_name, location ? std::optional(HostPath(*location)) : std::nullopt));
  }
}

void DosFiles::Rename(std::string_view from, std::string_view to) { RenameLocated(from, to, Locate(to)); }

void DosFiles::RenameKeepingCase(std::string_view from, std::string_view to) {
  std::optional<Location> to_location = Locate(to);
  size_t start = to.size();
  while (start > 0 && !IsSeparator(to[start - 1]) && to[start - 1] != ':') --start;
  const std::string_view spelled = to.substr(start);
  const bool plain = !spelled.empty() && spelled != "." && spelled != ".." &&
                     spelled.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  struct stat info;
  // A name that is taken, in whatever case, is left for the rename to refuse.
  const bool free = to_location && (to_location->dir != nullptr
                                        ? to_location->entry == nullptr
                                        : ::lstat(to_location->name.c_str(), &info) != 0);
  if (free && plain) {
    if (to_location->dir != nullptr) {
      to_location->name = spelled;
    } else {
      to_location->name = (fs::path(to_location->name).parent_path() / std::string(spelled)).native();
    }
  }
  RenameLocated(from, to, to_location);
}

void DosFiles::RenameLocated(std::string_view from, std::string_view to, const std::optional<Location>& to_location) {
  const auto from_location = Locate(from);
  if (written_files_ && from_location) {
    if (const std::optional<FileAttributes> attributes = AttributesOf(*from_location);
        attributes && written_files_->Holds({attributes->device, attributes->inode})) {
      // A file of the run's takes a name the board may use only once its bytes, and the
      // journal's record of them, are on the disk.
      if (deferred_) deferred_->FlushKept();
      written_files_->recorder()->RenamingWritten(from);
    }
  }
  int error = ENOENT;
  if (from_location && to_location && !from.empty() && !to.empty()) {
    error = RenameNoReplace(DirFd(from_location->dir), from_location->name.c_str(), DirFd(to_location->dir),
                            to_location->name.c_str());
    if (error == 0) Made(*to_location, Gone(*from_location));
  }
  if (error != 0) {
    const auto host = [](const std::optional<Location>& location) {
      return location ? std::optional(HostPath(*location)) : std::nullopt;
    };
    ThrowSystemFailure(error, FailureSite::kRename,
                       Describe(from, host(from_location)) + " -> " + Describe(to, host(to_location)));
  }
}

void DosFiles::MakeDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) ThrowSystemFailure(ENOENT, FailureSite::kOther, std::string(dos_name));
  if (::mkdirat(DirFd(location->dir), location->name.c_str(), 0755) != 0) {
    const int error = errno;
    if (error == EEXIST && DirectoryExists(dos_name)) return;
    ThrowSystemFailure(error, FailureSite::kOther, HostPath(*location).string());
  }
  Made(*location);
}

void DosFiles::MakeNewDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty()) ThrowSystemFailure(ENOENT, FailureSite::kOther, std::string(dos_name));
  if (::mkdirat(DirFd(location->dir), location->name.c_str(), 0755) != 0) {
    ThrowSystemFailure(errno, FailureSite::kOther, HostPath(*location).string());
  }
  Made(*location);
}

bool DosFiles::RemoveDirectory(std::string_view dos_name) {
  const auto location = Locate(dos_name);
  if (!location || dos_name.empty() ||
      ::unlinkat(DirFd(location->dir), location->name.c_str(), AT_REMOVEDIR) != 0) {
    return false;
  }
  Gone(*location);
  return true;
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

// Follows links, as opening the name would; in a held directory from its descriptor,
// without walking the path again.
bool DosFiles::StatName(std::string_view dos_name, struct stat& info) const {
  if (dos_name.empty()) return false;
  const std::optional<Location> location = Locate(dos_name);
  if (!location) return false;
  if (location->dir != nullptr && location->entry == nullptr) return false;  // not listed: not there
  return ::fstatat(DirFd(location->dir), location->name.c_str(), &info, 0) == 0;
}

std::optional<DosFiles::FileIdentity> DosFiles::IdentityOf(std::string_view dos_name) const {
  if (dos_name.empty()) return std::nullopt;
  const std::optional<Location> location = Locate(dos_name);
  const std::optional<FileAttributes> attributes = location ? AttributesOf(*location) : std::nullopt;
  if (!attributes) return std::nullopt;
  return FileIdentity{attributes->device, attributes->inode};
}

std::optional<DosFiles::FileStamp> DosFiles::StampOf(std::string_view dos_name) const {
  struct stat info;
  if (!StatName(dos_name, info)) return std::nullopt;
  return StampFrom(AttributesFrom(info));
}

std::optional<DosFiles::FileStamp> DosFiles::KnownStampOf(std::string_view dos_name) const {
  if (dos_name.empty()) return std::nullopt;
  const std::optional<Location> location = Locate(dos_name);
  if (location && location->dir != nullptr) {
    if (location->entry == nullptr) return std::nullopt;
    const std::optional<FileAttributes>& known = location->entry->second.attributes;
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
  if (attempt.lock) Changed();
  return attempt;
}

std::optional<long> DosFiles::LockHolder(std::string_view dos_name) const {
  const std::optional<fs::path> path = Resolve(dos_name);
  return path ? FileLock::HolderOf(*path) : std::nullopt;
}

FileHolders DosFiles::HoldersOf(std::span<const fs::path> host_directories) const {
  return FindFileHolders(host_directories);
}

uint64_t DosFiles::RegularFileSize(std::string_view dos_name) const {
  const std::optional<fs::path> path = Resolve(dos_name);
  struct stat info;
  if (dos_name.empty() || !path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<uint64_t>(info.st_size);
}

std::optional<DosFiles::FileSystemSpace> DosFiles::SpaceOf(const fs::path& host_directory) const {
  struct stat info;
  struct statvfs space;
  if (::stat(host_directory.c_str(), &info) != 0 || ::statvfs(host_directory.c_str(), &space) != 0) {
    return std::nullopt;
  }
  FileSystemSpace result;
  result.device = info.st_dev;
  result.block_size = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  result.free_blocks = space.f_bavail;
  // Some file systems (btrfs among them) make inodes as they go and report none at all.
  if (space.f_files != 0) result.free_entries = space.f_favail;
  return result;
}

bool DosFiles::IsHostDirectory(const fs::path& host_path) const {
  struct stat info;
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DosFiles::HostDirectoryWritable(const fs::path& host_directory) const {
  struct stat info;
  return ::stat(host_directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(host_directory.c_str(), W_OK | X_OK) == 0;
}

void DosFiles::SyncDirectoryOf(std::string_view dos_name) {
  if (deferred_) {
    const size_t split = dos_name.find_last_of("\\/:") + 1;
    deferred_directories_.try_emplace(UpperCaseCp437(dos_name.substr(0, split)), dos_name);
    return;
  }
  FlushDirectoryOf(dos_name);
}

void DosFiles::DeferSyncs() {
  if (!deferred_) deferred_ = std::make_shared<DeferredSyncs>();
}

void DosFiles::FlushDeferredSyncs() {
  if (!deferred_) return;
  const std::shared_ptr<DeferredSyncs> deferred = std::move(deferred_);
  const std::map<std::string, std::string> directories = std::move(deferred_directories_);
  deferred_directories_.clear();
  // A file's data before the names that lead to it; a directory's entries before its
  // parent's, so that a file moved into a directory of the run's (put aside) is never
  // gone from its old place before it is in its new one.
  deferred->Flush();
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) FlushDirectoryOf(it->second);
}

void DosFiles::DropDeferredSyncs() {
  if (deferred_) deferred_->Drop();
  deferred_.reset();
  deferred_directories_.clear();
}

void DosFiles::FlushDirectoryOf(std::string_view dos_name) {
  if (const auto location = Locate(dos_name); location && location->dir != nullptr) {
    if (::fsync(location->dir->fd()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
      const int error = errno;
      ThrowSystemFailure(error, FailureSite::kOther, location->dir->host_path().string());
    }
    return;
  }
  const auto path = ResolveAnew(dos_name);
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
