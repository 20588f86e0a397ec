#pragma once
// What a power failure takes from open files: whatever was written to a file since its
// last flush. While watching, it learns, file by file, the content as of the last flush
// (for a file not flushed since it was first written: as it was then, empty for a new
// one); LoseUnflushed puts every file written since back to that content. The model is
// the harshest a kernel may choose: none of the unflushed writes reached the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cerrno>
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
    for (const auto& [id, file] : files_) ::close(file.fd);
  }

  // Off, it passes everything straight through and learns nothing.
  bool watching = false;
  // When set, asked before each read, write and flush of an open file: an error number
  // makes it fail so, with nothing done.
  enum class Call { kRead, kWrite, kSync };
  std::function<int(int fd, Call call)> fail;

  ssize_t Read(int fd, void* data, size_t count) override {
    if (const int error = fail ? fail(fd, Call::kRead) : 0) return Failed(error);
    return OpenFileIo::Read(fd, data, count);
  }
  ssize_t ReadAt(int fd, void* data, size_t count, uint64_t offset) override {
    if (const int error = fail ? fail(fd, Call::kRead) : 0) return Failed(error);
    return OpenFileIo::ReadAt(fd, data, count, offset);
  }

  ssize_t Write(int fd, const void* data, size_t count) override {
    if (const int error = fail ? fail(fd, Call::kWrite) : 0) return Failed(error);
    Writing(fd);
    return OpenFileIo::Write(fd, data, count);
  }
  ssize_t WriteAt(int fd, const void* data, size_t count, uint64_t offset) override {
    if (const int error = fail ? fail(fd, Call::kWrite) : 0) return Failed(error);
    Writing(fd);
    return OpenFileIo::WriteAt(fd, data, count, offset);
  }
  int Truncate(int fd, uint64_t size) override {
    Writing(fd);
    return OpenFileIo::Truncate(fd, size);
  }
  int Sync(int fd) override {
    if (const int error = fail ? fail(fd, Call::kSync) : 0) return static_cast<int>(Failed(error));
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
      if (::ftruncate(file.fd, 0) != 0) continue;
      size_t done = 0;
      while (done < file.flushed.size()) {
        const ssize_t put = ::pwrite(file.fd, file.flushed.data() + done, file.flushed.size() - done,
                                     static_cast<off_t>(done));
        if (put <= 0) break;
        done += static_cast<size_t>(put);
      }
      file.unflushed = false;
    }
  }

 private:
  static ssize_t Failed(int error) {
    errno = error;
    return -1;
  }
  using FileId = std::pair<dev_t, ino_t>;
  struct File {
    int fd = -1;  // our own descriptor of the file, for putting it back
    std::vector<char> flushed;
    bool unflushed = false;
  };

  static std::optional<FileId> IdOf(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
  }
  // The whole content, read through a descriptor of our own: the program's may be open
  // for writing only.
  static std::vector<char> ContentOf(int fd) {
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

  void Writing(int fd) {
    if (!watching) return;
    const std::optional<FileId> id = IdOf(fd);
    if (!id) return;
    File& file = files_[*id];
    if (file.fd < 0) {
      // First written now: what it holds now is what the disk holds.
      file.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      file.flushed = ContentOf(fd);
    }
    file.unflushed = true;
  }

  void Flushed(int fd) {
    if (!watching) return;
    const std::optional<FileId> id = IdOf(fd);
    if (!id) return;
    const auto found = files_.find(*id);
    if (found == files_.end() || !found->second.unflushed) return;
    found->second.flushed = ContentOf(fd);
    found->second.unflushed = false;
  }

  std::map<FileId, File> files_;
};

}  // namespace talvorn::testing
