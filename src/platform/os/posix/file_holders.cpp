#include "platform/file_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// The kernel marks its own threads so; they hold no files and, for another user, refuse
// to be looked at.
constexpr unsigned long kKernelThreadFlag = 0x00200000;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // For fdopendir, which takes it over.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class Listing {
 public:
  explicit Listing(Descriptor& fd) : dir_(fd.ok() ? ::fdopendir(fd.get()) : nullptr) {
    if (dir_ != nullptr) fd.release();
  }
  ~Listing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  bool ok() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }
  // The next entry's name, "." and ".." passed by; empty at the end.
  std::string_view Next(unsigned char* type = nullptr) {
    while (const dirent* entry = ::readdir(dir_)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (type != nullptr) *type = entry->d_type;
      last_inode_ = entry->d_ino;
      return name;
    }
    return {};
  }
  ino_t last_inode() const { return last_inode_; }

 private:
  DIR* dir_;
  ino_t last_inode_ = 0;
};

struct FileKey {
  dev_t device;
  ino_t inode;
  bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
  size_t operator()(const FileKey& key) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(key.inode) * 0x9E3779B97F4A7C15ull ^ key.device);
  }
};
struct BoardEntry {
  size_t directory;
  std::string name;
};

// The directories' files, built once for every process looked at.
class BoardFiles {
 public:
  explicit BoardFiles(std::span<const fs::path> directories) {
    for (size_t index = 0; index < directories.size(); ++index) {
      Descriptor fd(::open(directories[index].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat info {};
      if (!fd.ok() || ::fstat(fd.get(), &info) != 0) continue;
      // Two spellings of one directory are listed once.
      if (!directory_ids_.insert({info.st_dev, info.st_ino}).second) continue;
      devices_.insert(info.st_dev);
      if (char* real = ::realpath(directories[index].c_str(), nullptr)) {
        by_path_.emplace(real, index);
        std::free(real);
      }
      Listing listing(fd);
      if (!listing.ok()) continue;
      unsigned char type = DT_UNKNOWN;
      bool compared = false;
      for (std::string_view name = listing.Next(&type); !name.empty(); name = listing.Next(&type)) {
        if (type == DT_DIR) continue;
        files_.emplace(FileKey{info.st_dev, listing.last_inode()}, BoardEntry{index, std::string(name)});
        // Some file systems (overlays) number a listing's entries otherwise than their
        // files: there the files are found by path as well.
        struct stat entry {};
        const std::string entry_name(name);
        if (!compared && ::fstatat(listing.fd(), entry_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
          compared = true;
          if (entry.st_ino != listing.last_inode() || entry.st_dev != info.st_dev) by_path_devices_.insert(info.st_dev);
        }
      }
    }
  }

  bool OnDevice(dev_t device) const { return devices_.contains(device); }
  bool FoundByPathOn(dev_t device) const { return by_path_devices_.contains(device); }
  const BoardEntry* Find(FileKey key) const {
    const auto found = files_.find(key);
    return found == files_.end() ? nullptr : &found->second;
  }
  // A file on a file system whose listing numbers its entries otherwise, found by the
  // path the system gives it.
  std::optional<BoardEntry> FindByPath(std::string_view path) const {
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) return std::nullopt;
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == path.size()) return std::nullopt;
    const std::string parent(path.substr(0, slash == 0 ? 1 : slash));
    const auto found = by_path_.find(parent);
    if (found == by_path_.end()) return std::nullopt;
    return BoardEntry{found->second, std::string(path.substr(slash + 1))};
  }

 private:
  std::set<std::pair<dev_t, ino_t>> directory_ids_;
  std::set<dev_t> devices_;
  std::set<dev_t> by_path_devices_;
  std::map<std::string, size_t, std::less<>> by_path_;
  std::unordered_map<FileKey, BoardEntry, FileKeyHash> files_;
};

std::string ReadSmallFile(int dir_fd, const char* name) {
  Descriptor fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Whether /proc/<pid>/stat marks a thread of the kernel: its flags are the sixth field
// after the command's closing parenthesis.
bool IsKernelThread(int process_fd) {
  const std::string stat = ReadSmallFile(process_fd, "stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  for (int field = 0; field < 7; ++field) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    if (field == 6) {
      unsigned long flags = 0;
      std::from_chars(value.data(), value.data() + value.size(), flags);
      return (flags & kKernelThreadFlag) != 0;
    }
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end);
  }
  return false;
}

std::string CommandOf(const fs::path& root, long process) {
  Descriptor dir(::open((root / std::to_string(process)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string command = dir.ok() ? ReadSmallFile(dir.get(), "comm") : std::string();
  while (!command.empty() && (command.back() == '\n' || command.back() == '\0')) command.pop_back();
  // Any process may name itself anything; what it names itself reaches a terminal.
  for (char& c : command) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return command.empty() ? "a process" : command;
}

std::string UserName(uid_t user) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(user);
}

std::optional<long> ProcessNumber(std::string_view name) {
  long number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() || number <= 0) return std::nullopt;
  return number;
}

using Found = std::map<std::tuple<long, size_t, std::string>, FileHolder>;

FileHolder& Note(Found& found, long process, const BoardEntry& entry, FileKey key) {
  FileHolder& holder = found[{process, entry.directory, entry.name}];
  holder.process = process;
  holder.directory = entry.directory;
  holder.name = entry.name;
  holder.device = key.device;
  holder.inode = key.inode;
  return holder;
}

// The open descriptors of one process: false when they cannot be read.
bool LookAtDescriptors(int process_fd, long process, const BoardFiles& board, Found& found) {
  Descriptor fd_dir(::openat(process_fd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_dir.ok()) return errno == ENOENT || errno == ESRCH;  // gone meanwhile: nothing to see
  Listing listing(fd_dir);
  if (!listing.ok()) return false;
  for (std::string_view name = listing.Next(); !name.empty(); name = listing.Next()) {
    const std::string descriptor(name);
    struct stat info {};
    // Where the descriptor leads: closed meanwhile, or a socket, pipe or terminal on
    // another device, is nothing of the board's.
    if (::fstatat(listing.fd(), descriptor.c_str(), &info, 0) != 0) continue;
    if (!board.OnDevice(info.st_dev) || S_ISDIR(info.st_mode)) continue;
    const FileKey key{info.st_dev, info.st_ino};
    if (const BoardEntry* entry = board.Find(key)) {
      Note(found, process, *entry, key).open = true;
      continue;
    }
    if (!board.FoundByPathOn(info.st_dev)) continue;
    char path[4096];
    const ssize_t length = ::readlinkat(listing.fd(), descriptor.c_str(), path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) continue;
    if (const std::optional<BoardEntry> entry = board.FindByPath(std::string_view(path, static_cast<size_t>(length)))) {
      Note(found, process, *entry, key).open = true;
    }
  }
  return true;
}

// /proc/locks, a line a lock: "1: POSIX  ADVISORY  WRITE 4242 08:01:1234 0 EOF", a
// waiting one with "->" after the number, an open file description's lock with -1 for
// its process. Device numbers are hexadecimal, the inode decimal.
void LookAtLocks(const fs::path& root, pid_t self, const BoardFiles& board, Found& found) {
  Descriptor root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.ok()) return;
  const std::string text = ReadSmallFile(root_fd.get(), "locks");
  std::vector<std::pair<FileKey, const BoardEntry*>> unowned;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    for (size_t at = 0; at < line.size();) {
      const size_t begin = line.find_first_not_of(' ', at);
      if (begin == std::string_view::npos) break;
      const size_t stop = std::min(line.find(' ', begin), line.size());
      fields.push_back(line.substr(begin, stop - begin));
      at = stop;
    }
    size_t at = 1;
    if (at < fields.size() && fields[at] == "->") ++at;
    // Kind, mode, access, process, device:inode.
    if (fields.size() < at + 5) continue;
    long process = 0;
    const std::string_view process_text = fields[at + 3];
    std::from_chars(process_text.data(), process_text.data() + process_text.size(), process);
    const std::string_view where = fields[at + 4];
    const size_t first = where.find(':');
    const size_t second = where.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    unsigned long long inode = 0;
    std::from_chars(where.data(), where.data() + first, major_number, 16);
    std::from_chars(where.data() + first + 1, where.data() + second, minor_number, 16);
    std::from_chars(where.data() + second + 1, where.data() + where.size(), inode);
    const FileKey key{::makedev(major_number, minor_number), static_cast<ino_t>(inode)};
    const BoardEntry* entry = board.Find(key);
    if (entry == nullptr || process == self) continue;
    // A flock names the process that took it, which may have ended and left the lock
    // to those that share its open file.
    const bool living = process > 0 && ::faccessat(root_fd.get(), std::to_string(process).c_str(), F_OK, 0) == 0;
    if (living) {
      Note(found, process, *entry, key).locked = true;
    } else {
      unowned.emplace_back(key, entry);
    }
  }
  // A lock of an open file description names no process: the processes that hold the
  // file open are named, where they could be looked at.
  for (const auto& [key, entry] : unowned) {
    bool named = false;
    for (auto& [where, holder] : found) {
      if (holder.device == key.device && holder.inode == key.inode && holder.open) {
        holder.locked = true;
        named = true;
      }
    }
    if (!named) Note(found, 0, *entry, key).locked = true;
  }
}

}  // namespace

FileHolders FindFileHolders(std::span<const fs::path> directories, const ProcessTable& table) {
  FileHolders result;
  const pid_t self = table.self != 0 ? table.self : ::getpid();
  Descriptor root_fd(::open(table.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.ok()) {
    result.unreadable = table.root.string() + ": " + std::strerror(errno);
    return result;
  }
  const BoardFiles board(directories);
  Found found;
  std::set<uid_t> unseen_users;
  Listing processes(root_fd);
  if (!processes.ok()) {
    result.unreadable = table.root.string() + ": " + std::strerror(errno);
    return result;
  }
  for (std::string_view name = processes.Next(); !name.empty(); name = processes.Next()) {
    const std::optional<long> process = ProcessNumber(name);
    if (!process || *process == self) continue;
    const std::string entry(name);
    Descriptor process_fd(::openat(processes.fd(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process_fd.ok()) continue;  // ended meanwhile
    if (LookAtDescriptors(process_fd.get(), *process, board, found) || IsKernelThread(process_fd.get())) continue;
    struct stat owner {};
    if (::fstat(process_fd.get(), &owner) != 0) continue;
    ++result.unseen;
    unseen_users.insert(owner.st_uid);
  }
  LookAtLocks(table.root, self, board, found);
  for (const uid_t user : unseen_users) result.unseen_users.push_back(UserName(user));
  for (auto& [where, holder] : found) {
    if (holder.process != 0) holder.command = CommandOf(table.root, holder.process);
    result.holders.push_back(std::move(holder));
  }
  return result;
}

}  // namespace talvorn
