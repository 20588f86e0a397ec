#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/os/os.h"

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

}  // namespace

DosDate Today() {
  const std::optional<os::Date> date = os::LocalDate();
  if (!date) return DosDate{};
  return DosDate{date->year, date->month, date->day};
}

std::optional<std::tm> LocalTimeOf(std::time_t seconds) { return os::LocalTimeOf(seconds); }

std::string FormatDate(const DosDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

std::filesystem::path ProgramPath(std::string_view argv0) {
#ifdef _WIN32
  // Windows records the path the program was loaded by, as typed or found, links kept.
  if (std::optional<fs::path> self = os::RunningProgram()) return *self;
#endif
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
      if (os::IsExecutable(candidate)) return Absolute(candidate);
      start = end + 1;
    }
  }
  // Started in some other way (no argv[0], or not found along PATH): the kernel's record
  // of the binary is the best left, even though it has its symlinks resolved.
  if (std::optional<fs::path> self = os::RunningProgram()) return *self;
  return Absolute(fs::path(std::string(argv0)));
}

void KeepFreedMemoryForReuse() { os::KeepFreedMemory(); }

uint64_t FreeMemoryKiB() { return os::FreeMemoryKiB(); }

std::string FileBesideProgram(const std::filesystem::path& program_path, std::string_view file_name) {
#ifdef _WIN32
  // "C:TALVORN\talvorn.exe" lies in drive C:'s current directory, which only the system
  // knows.
  std::filesystem::path program = program_path;
  if (program.has_root_name() && !program.has_root_directory()) {
    std::error_code error;
    program = std::filesystem::absolute(program, error);
    if (error) program = program_path;
  }
  std::string directory = program.parent_path().make_preferred().string();
  if (directory.empty()) return std::string(file_name);
  if (!program.has_root_directory()) directory = ".\\" + directory;
  if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
#else
  std::string directory = program_path.parent_path().string();
  if (directory.empty()) return std::string(file_name);
  if (program_path.is_relative()) directory = "./" + directory;
  if (directory.back() != '/') directory += '/';
#endif
  return directory + std::string(file_name);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& host_path, size_t most, int& error) {
  error = 0;
  const os::Handle fd = os::OpenPath(host_path, os::Open::kRead);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  const auto close = [fd, &error](int reason) {
    error = reason;
    os::Close(fd);
    return std::nullopt;
  };
  if (const std::optional<os::FileInfo> info = os::InfoOf(fd); info && info->kind == os::Kind::kDirectory) {
    return close(EISDIR);
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = os::Read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return close(errno);
    if (got == 0) break;
    if (text.size() + static_cast<size_t>(got) > most) return close(EFBIG);
    text.append(chunk, static_cast<size_t>(got));
  }
  os::Close(fd);
  return text;
}

std::optional<std::string> HomeDirectory() { return os::HomeDirectory(); }

}  // namespace talvorn
