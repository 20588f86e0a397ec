#pragma once
// DOS text files: lines end in CR LF when written; when read, a line ends at CR LF or a
// lone LF, and a Ctrl-Z marks the end of the text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deferred_syncs.h"
#include "platform/open_file_io.h"

namespace talvorn {

inline constexpr size_t kNoLineLimit = static_cast<size_t>(-1);
// A line up to this long is held in memory whole; a longer one is read where it lies.
inline constexpr size_t kHeldLineLimit = 64 * 1024;

class TextWriter;

// One line as a TextReader gave it, without its end. A short line is held; a longer one
// stays in the file (its bytes are one stretch of it) and is read a window at a time, so
// that a line of any length costs no more memory than a short one. A line that is not
// held is valid while its reader is open.
class TextLine {
 public:
  TextLine() = default;
  explicit TextLine(std::string text) : text_(std::move(text)), length_(text_.size()) {}

  size_t size() const { return length_; }
  bool held() const { return fd_ < 0; }
  // The whole line; only for a held line.
  const std::string& text() const { return text_; }
  char operator[](size_t position) const {
    if (held()) return text_[position];
    if (position - window_start_ >= text_.size()) Load(position);
    return text_[position - window_start_];
  }
  // The same line, keeping no window in memory: for lines kept for later.
  TextLine Detached() const;

 private:
  friend class TextReader;
  friend class TextWriter;
  void Load(size_t position) const;
  // Reads the line's bytes from `position` into `out` (at most `count`); how many.
  size_t ReadAt(size_t position, char* out, size_t count) const;

  // The held line, or the window loaded from the file starting at `window_start_`.
  mutable std::string text_;
  mutable size_t window_start_ = 0;
  size_t length_ = 0;
  os::Handle fd_ = os::kNoHandle;  // the reader's file when the line is not held
  OpenFileIo* io_ = nullptr;  // and what it reads through
  uint64_t offset_ = 0;  // where the line starts in that file
  std::filesystem::path path_;
};

class TextReader {
 public:
  // Lines longer than `held_limit` are given as TextLines that are not held. Reads go
  // through `io`, which must outlive the reader. None when it is no regular file or will
  // not open, `error` saying why (0 when it opened).
  static std::optional<TextReader> Open(const std::filesystem::path& host_path, size_t held_limit, OpenFileIo& io,
                                        int& error);
  static std::optional<TextReader> Open(const std::filesystem::path& host_path,
                                        size_t held_limit = kHeldLineLimit, OpenFileIo& io = OpenFileIo::System());

  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // The next line without its end, cut to `max_length` characters (the rest of a longer
  // line is skipped). False at the end of the text; a last line without a line end is
  // still a line. A read failure throws UnexpectedFailure.
  bool ReadLine(std::string& line, size_t max_length = kNoLineLimit);
  // The next line whole, held or not (see TextLine).
  bool ReadLine(TextLine& line);
  bool AtEnd();
  // The host path it was opened by.
  const std::filesystem::path& path() const { return path_; }
  void Close();

 private:
  TextReader(os::Handle fd, std::filesystem::path path, size_t held_limit, OpenFileIo& io);
  bool Fill();
  // The next line's first `max_length` characters; `length` gets its whole length.
  bool ReadLineStart(std::string& line, size_t max_length, uint64_t& length);
  os::Handle fd_ = os::kNoHandle;
  OpenFileIo* io_;
  std::filesystem::path path_;
  size_t held_limit_ = kHeldLineLimit;
  std::vector<char> buffer_;
  uint64_t buffer_offset_ = 0;  // where buffer_ starts in the file
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;  // end of file or Ctrl-Z seen
};

class TextWriter {
 public:
  // A new file, made only where no file or link of that name exists (mode 0644 less the
  // umask). None when it cannot be created, `error` saying why (0 when it was made).
  // Writes and flushes go through `io`, which must outlive the writer.
  static std::optional<TextWriter> Create(const std::filesystem::path& host_path, OpenFileIo& io, int& error);
  static std::optional<TextWriter> Create(const std::filesystem::path& host_path,
                                          OpenFileIo& io = OpenFileIo::System());
  // Appends to an existing regular file, first cutting it at a Ctrl-Z found in its last
  // 128 bytes. None when the file does not exist, is a symbolic link (not followed) or
  // cannot be opened for writing, `error` saying why (ELOOP for a link, EACCES for a
  // read-only file, EISDIR for a directory). A failure after it opened throws.
  static std::optional<TextWriter> Append(const std::filesystem::path& host_path, OpenFileIo& io, int& error);
  static std::optional<TextWriter> Append(const std::filesystem::path& host_path,
                                          OpenFileIo& io = OpenFileIo::System());

  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  void WriteLine(std::string_view line);  // the line, then CR LF
  void Write(std::string_view text);      // no line end
  // The characters [begin, end) of `line`, held or not; no line end.
  void Write(const TextLine& line, size_t begin, size_t end);
  // Flushes to the disk (fsync), or leaves it to `deferred` while that is active.
  void Sync();
  void DeferSyncsTo(std::shared_ptr<DeferredSyncs> deferred) { deferred_ = std::move(deferred); }
  void Close();                           // a failing write or close throws

 private:
  TextWriter(os::Handle fd, std::filesystem::path path, OpenFileIo& io);
  void FlushBuffer();
  os::Handle fd_ = os::kNoHandle;
  OpenFileIo* io_;
  std::filesystem::path path_;
  std::string buffer_;
  std::shared_ptr<DeferredSyncs> deferred_;
  // A write failed: nothing more is written (not even by the destructor), so that no
  // line lands after its failure was reported.
  bool failed_ = false;
};

}  // namespace talvorn
