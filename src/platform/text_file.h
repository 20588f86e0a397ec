#pragma once
// DOS text files: lines end in CR LF when written; when read, a line ends at CR LF or a
// lone LF, and a Ctrl-Z marks the end of the text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvorn {

inline constexpr size_t kNoLineLimit = static_cast<size_t>(-1);

class TextReader {
 public:
  static std::optional<TextReader> Open(const std::filesystem::path& host_path);

  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // The next line without its end, cut to `max_length` characters (the rest of a longer
  // line is skipped). False at the end of the text; a last line without a line end is
  // still a line. A read failure throws UnexpectedFailure.
  bool ReadLine(std::string& line, size_t max_length = kNoLineLimit);
  bool AtEnd();
  void Close();

 private:
  TextReader(int fd, std::filesystem::path path);
  bool Fill();
  int fd_ = -1;
  std::filesystem::path path_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;  // end of file or Ctrl-Z seen
};

class TextWriter {
 public:
  // A new file (an existing one is truncated). None when it cannot be created.
  static std::optional<TextWriter> Create(const std::filesystem::path& host_path);
  // Appends to an existing file, first cutting it at a Ctrl-Z found in its last 128
  // bytes. None when the file does not exist or cannot be opened for writing.
  static std::optional<TextWriter> Append(const std::filesystem::path& host_path);

  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  void WriteLine(std::string_view line);  // the line, then CR LF
  void Write(std::string_view text);      // no line end
  void Sync();                            // flushes to the disk (fsync)
  void Close();                           // a failing write or close throws

 private:
  TextWriter(int fd, std::filesystem::path path);
  void FlushBuffer();
  int fd_ = -1;
  std::filesystem::path path_;
  std::string buffer_;
};

}  // namespace talvorn
