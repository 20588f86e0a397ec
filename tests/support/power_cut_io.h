#pragma once
// What a power failure takes from open files: whatever was written to a file since its
// last flush. While watching, it learns, file by file, the content as of the last flush
// (for a file not flushed since it was first written: as it was then, empty for a new
// one); LoseUnflushed puts every file written since back to that content. The model is
// the harshest a kernel may choose: none of the unflushed writes reached the disk.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/open_file_io.h"

namespace talvorn::testing {

class PowerCutIo : public OpenFileIo {
 public:
  PowerCutIo() = default;
  ~PowerCutIo() override {
    for (const auto& [id, file] : files_) CloseOwn(file.fd);
  }

  // Off, it passes everything straight through and learns nothing.
  bool watching = false;
  // When set, asked before each read, write and flush of an open file: an error number
  // makes it fail so, with nothing done.
  enum class Call { kRead, kWrite, kSync };
  std::function<int(int fd, Call call)> fail;

  IoDone Read(int fd, void* data, size_t count) override {
    if (const int error = fail ? fail(fd, Call::kRead) : 0) return {0, error};
    return OpenFileIo::Read(fd, data, count);
  }
  IoDone ReadAt(int fd, void* data, size_t count, uint64_t offset) override {
    if (const int error = fail ? fail(fd, Call::kRead) : 0) return {0, error};
    return OpenFileIo::ReadAt(fd, data, count, offset);
  }

  IoDone Write(int fd, const void* data, size_t count) override {
    if (const int error = fail ? fail(fd, Call::kWrite) : 0) return {0, error};
    Writing(fd);
    return OpenFileIo::Write(fd, data, count);
  }
  IoDone WriteAt(int fd, const void* data, size_t count, uint64_t offset) override {
    if (const int error = fail ? fail(fd, Call::kWrite) : 0) return {0, error};
    Writing(fd);
    return OpenFileIo::WriteAt(fd, data, count, offset);
  }
  int Truncate(int fd, uint64_t size) override {
    Writing(fd);
    return OpenFileIo::Truncate(fd, size);
  }
  int Sync(int fd) override {
    if (const int error = fail ? fail(fd, Call::kSync) : 0) return error;
    const int result = OpenFileIo::Sync(fd);
    if (result == 0) Flushed(fd);
    return result;
  }

  // How many files hold writes not yet flushed.
  size_t unflushed() const {
    size_t count = 0;
    for (const auto& [id, file] : files_) count += file.unflushed ? 1 : 0;
    return count;
  }

  // Every file written since its last flush goes back to its content at that flush,
  // wherever it has been renamed to since (a file erased since stays erased).
  void LoseUnflushed() {
    for (auto& [id, file] : files_) {
      if (!file.unflushed) continue;
      PutBack(file.fd, file.flushed);
      file.unflushed = false;
    }
  }

 private:
  using FileId = std::pair<uint64_t, uint64_t>;  // the device (volume) and the file on it
  struct File {
    int fd = -1;  // our own descriptor (handle) of the file, for putting it back
    std::vector<char> flushed;
    bool unflushed = false;
  };

#ifdef _WIN32
  static HANDLE Win(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
  static std::optional<FileId> IdOf(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Win(fd), &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }
  // Reading and writing, whatever the program's handle may do, sharing all as it does
  // (so that the program can still rename the file).
  static int OwnDescriptor(int fd) {
    const HANDLE own = ::ReOpenFile(Win(fd), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (own == INVALID_HANDLE_VALUE) std::abort();
    return static_cast<int>(reinterpret_cast<intptr_t>(own));
  }
  static void CloseOwn(int own) { ::CloseHandle(Win(own)); }
  static std::vector<char> ContentOf(int, int own) {
    std::vector<char> content;
    char chunk[64 * 1024];
    for (;;) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(content.size());
      at.OffsetHigh = static_cast<DWORD>(uint64_t{content.size()} >> 32);
      DWORD got = 0;
      if (!::ReadFile(Win(own), chunk, sizeof chunk, &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        std::abort();
      }
      if (got == 0) break;
      content.insert(content.end(), chunk, chunk + got);
    }
    return content;
  }
  static void PutBack(int own, const std::vector<char>& content) {
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(Win(own), FileEndOfFileInfo, &end, sizeof end)) return;
    size_t done = 0;
    while (done < content.size()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(done);
      at.OffsetHigh = static_cast<DWORD>(uint64_t{done} >> 32);
      DWORD put = 0;
      if (!::WriteFile(Win(own), content.data() + done, static_cast<DWORD>(content.size() - done), &put, &at) ||
          put == 0) {
        break;
      }
      done += put;
    }
  }
#else
  static std::optional<FileId> IdOf(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
  }
  static int OwnDescriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
  static void CloseOwn(int own) { ::close(own); }
  // The whole content, read through a descriptor of our own: the program's may be open
  // for writing only.
  static std::vector<char> ContentOf(int fd, int) {
    std::vector<char> content;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(proc.c_str(), O_RDONLY | O_CLOEXEC);
    // A content not learnt would be put back wrong: better no test at all.
    if (reader < 0) std::abort();
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(reader, chunk, sizeof chunk);
      if (got < 0) std::abort();
      if (got == 0) break;
      content.insert(content.end(), chunk, chunk + got);
    }
    ::close(reader);
    return content;
  }
  static void PutBack(int own, const std::vector<char>& content) {
    if (::ftruncate(own, 0) != 0) return;
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t put = ::pwrite(own, content.data() + done, content.size() - done, static_cast<off_t>(done));
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
  }
#endif

  void Writing(int fd) {
    if (!watching) return;
    const std::optional<FileId> id = IdOf(fd);
    if (!id) return;
    File& file = files_[*id];
    if (file.fd < 0) {
      // First written now: what it holds now is what the disk holds.
      file.fd = OwnDescriptor(fd);
      file.flushed = ContentOf(fd, file.fd);
    }
    file.unflushed = true;
  }

  void Flushed(int fd) {
    if (!watching) return;
    const std::optional<FileId> id = IdOf(fd);
    if (!id) return;
    const auto found = files_.find(*id);
    if (found == files_.end() || !found->second.unflushed) return;
    found->second.flushed = ContentOf(fd, found->second.fd);
    found->second.unflushed = false;
  }

  std::map<FileId, File> files_;
};

}  // namespace talvorn::testing
