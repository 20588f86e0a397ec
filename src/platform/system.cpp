#include "platform/system.h"

#include <malloc.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Made absolute against the current directory without touching symlinks: a link to the
// binary must keep the link's directory.
fs::path Absolute(const fs::path& path) {
  if (path.is_absolute()) return path.lexically_normal();
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  if (error) return path.lexically_normal();
  return (cwd / path).lexically_normal();
}

bool IsExecutableFile(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

DosDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return DosDate{};
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string FormatDate(const DosDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

std::filesystem::path ProgramPath(std::string_view argv0) {
  if (argv0.find('/') != std::string_view::npos) return Absolute(fs::path(std::string(argv0)));
  if (!argv0.empty()) {
    // The shell found the program along PATH; the same search finds the same file.
    const char* search = std::getenv("PATH");
    const std::string_view dirs = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string_view::npos) end = dirs.size();
      const std::string_view dir = dirs.substr(start, end - start);
      const fs::path candidate = fs::path(std::string(dir.empty() ? "." : dir)) / std::string(argv0);
      if (IsExecutableFile(candidate)) return Absolute(candidate);
      start = end + 1;
    }
  }
  // Started in some other way (no argv[0], or not found along PATH): the kernel's record
  // of the binary is the best left, even though it has its symlinks resolved.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  return Absolute(fs::path(std::string(argv0)));
}

void KeepFreedMemoryForReuse() {
  // Buffers up to this size come from the heap rather than from a mapping of their own,
  // which would be handed back whole when freed; the heap is kept up to the second.
  constexpr int kMappedFrom = 16 << 20;
  constexpr int kKept = 64 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  ::mallopt(M_TRIM_THRESHOLD, kKept);
}

uint64_t FreeMemoryKiB() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") return value;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 1024;
}

std::string FileBesideProgram(const std::filesystem::path& program_path, std::string_view file_name) {
  std::string directory = program_path.parent_path().string();
  if (directory.empty()) return std::string(file_name);
  if (program_path.is_relative()) directory = "./" + directory;
  if (directory.back() != '/') directory += '/';
  return directory + std::string(file_name);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& host_path, size_t most) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (got == 0) break;
    if (text.size() + static_cast<size_t>(got) > most) {
      ::close(fd);
      errno = EFBIG;
      return std::nullopt;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

std::optional<std::string> HomeDirectory() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace talvorn
