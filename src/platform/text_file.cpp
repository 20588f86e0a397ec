#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/failure.h"
#include "platform/os/os.h"

namespace talvorn {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
// Appending looks for an end-of-file mark only this far back from the end.
constexpr size_t kCtrlZWindow = 128;

// The owner's write bit is checked by hand because root may write anything, but a DOS
// read-only file must stay as it is. Anything but a regular file is refused too: opening
// a FIFO would wait for a partner forever.
bool IsWritableRegular(const std::optional<os::FileInfo>& info) {
  return info && info->kind == os::Kind::kFile && info->owner_writes;
}

bool IsRegular(const std::optional<os::FileInfo>& info) { return info && info->kind == os::Kind::kFile; }

// Why a file of `info` is no file to read.
int NotAFile(const os::FileInfo& info) { return info.kind == os::Kind::kDirectory ? EISDIR : EINVAL; }

// Why a file of `info` is no file to append to: a link is not followed, and a file
// without the owner's write bit is read-only.
int NotWritable(const os::FileInfo& info) {
  if (info.kind == os::Kind::kLink) return ELOOP;
  return info.kind == os::Kind::kFile ? EACCES : NotAFile(info);
}

void CloseOrThrow(os::Handle fd, const std::filesystem::path& path, OpenFileIo& io) {
  if (const int error = io.Close(fd); error != 0 && error != EINTR) {
    ThrowSystemFailure(error, FailureSite::kClose, path.string());
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TextLine

size_t TextLine::ReadAt(size_t position, char* out, size_t count) const {
  count = std::min(count, length_ - position);
  size_t done = 0;
  while (done < count) {
    const IoDone got = io_->ReadAt(fd_, out + done, count - done, offset_ + position + done);
    if (got.error == EINTR) continue;
    if (got.error != 0) ThrowSystemFailure(got.error, FailureSite::kRead, path_.string());
    // The file was cut short under the program: the line it read is no longer there.
    if (got.count == 0) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, path_.string());
    done += got.count;
  }
  return done;
}

// Windows start on multiples of their size, so that scans forward and backward alike
// load each window once.
void TextLine::Load(size_t position) const {
  window_start_ = position - position % kBufferSize;
  text_.resize(std::min(kBufferSize, length_ - window_start_));
  text_.resize(ReadAt(window_start_, text_.data(), text_.size()));
}

TextLine TextLine::Detached() const {
  TextLine line;
  line.length_ = length_;
  line.fd_ = fd_;
  line.io_ = io_;
  line.offset_ = offset_;
  line.path_ = path_;
  if (held()) line.text_ = text_;
  return line;
}

// ---------------------------------------------------------------------------------------
// TextReader

TextReader::TextReader(os::Handle fd, std::filesystem::path path, size_t held_limit, OpenFileIo& io)
    : fd_(fd), io_(&io), path_(std::move(path)), held_limit_(held_limit) {}

std::optional<TextReader> TextReader::Open(const std::filesystem::path& host_path, size_t held_limit,
                                           OpenFileIo& io) {
  int error = 0;
  return Open(host_path, held_limit, io, error);
}

std::optional<TextReader> TextReader::Open(const std::filesystem::path& host_path, size_t held_limit, OpenFileIo& io,
                                           int& error) {
  // Anything but a file is refused with a reason of its own, as the system gives one.
  error = 0;
  if (const std::optional<os::FileInfo> named = os::InfoOfPath(host_path, os::Follow::kLinks); !IsRegular(named)) {
    error = named ? NotAFile(*named) : errno;
    return std::nullopt;
  }
  const os::Handle fd = os::OpenPath(host_path, os::Open::kRead);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  if (const std::optional<os::FileInfo> opened = os::InfoOf(fd); !IsRegular(opened)) {
    error = opened ? NotAFile(*opened) : errno;
    os::Close(fd);
    return std::nullopt;
  }
  return TextReader(fd, host_path, held_limit, io);
}

TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      io_(other.io_),
      path_(std::move(other.path_)),
      held_limit_(other.held_limit_),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_),
      begin_(other.begin_),
      end_(other.end_),
      eof_(other.eof_) {
  other.begin_ = other.end_ = 0;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) io_->Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    io_ = other.io_;
    path_ = std::move(other.path_);
    held_limit_ = other.held_limit_;
    buffer_ = std::move(other.buffer_);
    buffer_offset_ = other.buffer_offset_;
    begin_ = other.begin_;
    end_ = other.end_;
    eof_ = other.eof_;
    other.begin_ = other.end_ = 0;
  }
  return *this;
}

TextReader::~TextReader() {
  if (fd_ >= 0) io_->Close(fd_);
}

bool TextReader::Fill() {
  buffer_offset_ += end_;
  begin_ = end_ = 0;
  if (eof_) return false;
  if (buffer_.size() != kBufferSize) buffer_.resize(kBufferSize);
  for (;;) {
    const IoDone got = io_->Read(fd_, buffer_.data(), buffer_.size());
    if (got.error == EINTR) continue;
    if (got.error != 0) ThrowSystemFailure(got.error, FailureSite::kRead, path_.string());
    if (got.count == 0) {
      eof_ = true;
      return false;
    }
    end_ = got.count;
    return true;
  }
}

bool TextReader::AtEnd() {
  if (begin_ == end_ && !Fill()) return true;
  if (buffer_[begin_] == kCtrlZ) {
    eof_ = true;
    begin_ = end_ = 0;
    return true;
  }
  return false;
}

bool TextReader::ReadLine(std::string& line, size_t max_length) {
  uint64_t length = 0;
  return ReadLineStart(line, max_length, length);
}

bool TextReader::ReadLine(TextLine& line) {
  line = TextLine();
  if (AtEnd()) return false;
  const uint64_t offset = buffer_offset_ + begin_;
  uint64_t length = 0;
  ReadLineStart(line.text_, held_limit_, length);
  line.length_ = static_cast<size_t>(length);
  if (length > held_limit_) {
    // What was read of it is its first window, when it starts where windows do.
    line.fd_ = fd_;
    line.io_ = io_;
    line.offset_ = offset;
    line.path_ = path_;
    line.text_.resize(std::min(line.text_.size(), kBufferSize));
  }
  return true;
}

bool TextReader::ReadLineStart(std::string& line, size_t max_length, uint64_t& length) {
  line.clear();
  length = 0;
  if (AtEnd()) return false;

  // Characters past `max_length` are skipped, so a long line costs no more than its reading.
  auto append = [&](const char* text, size_t count) {
    length += count;
    if (line.size() < max_length) line.append(text, std::min(count, max_length - line.size()));
  };
  // A CR at the end of one buffer load belongs to the line only if no LF follows it.
  bool pending_cr = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      if (pending_cr) append("\r", 1);
      return true;
    }
    const char* data = buffer_.data();
    const char* start = data + begin_;
    const char* stop = data + end_;
    const char* found = std::find_if(start, stop, [](char c) { return c == '\n' || c == kCtrlZ; });
    if (found == stop) {
      if (pending_cr) append("\r", 1);
      pending_cr = stop[-1] == '\r';
      append(start, static_cast<size_t>(stop - start) - (pending_cr ? 1 : 0));
      begin_ = end_;
      continue;
    }
    size_t count = static_cast<size_t>(found - start);
    if (*found == '\n') {
      if (count > 0) {
        if (pending_cr) append("\r", 1);
        if (found[-1] == '\r') --count;
        append(start, count);
      }
      begin_ = static_cast<size_t>(found - data) + 1;
      return true;
    }
    // Ctrl-Z: the text ends here, whatever follows it in the file.
    if (pending_cr) append("\r", 1);
    append(start, count);
    eof_ = true;
    begin_ = end_ = 0;
    return true;
  }
}

void TextReader::Close() {
  if (fd_ < 0) return;
  CloseOrThrow(std::exchange(fd_, -1), path_, *io_);
}

// ---------------------------------------------------------------------------------------
// TextWriter

TextWriter::TextWriter(os::Handle fd, std::filesystem::path path, OpenFileIo& io)
    : fd_(fd), io_(&io), path_(std::move(path)) {}

std::optional<TextWriter> TextWriter::Create(const std::filesystem::path& host_path, OpenFileIo& io) {
  int error = 0;
  return Create(host_path, io, error);
}

std::optional<TextWriter> TextWriter::Create(const std::filesystem::path& host_path, OpenFileIo& io, int& error) {
  const os::Handle fd = os::OpenPath(host_path, os::Open::kNewWriteOnly);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  error = 0;
  return TextWriter(fd, host_path, io);
}

std::optional<TextWriter> TextWriter::Append(const std::filesystem::path& host_path, OpenFileIo& io) {
  int error = 0;
  return Append(host_path, io, error);
}

std::optional<TextWriter> TextWriter::Append(const std::filesystem::path& host_path, OpenFileIo& io, int& error) {
  error = 0;
  if (const std::optional<os::FileInfo> named = os::InfoOfPath(host_path, os::Follow::kNoLink);
      !IsWritableRegular(named)) {
    error = named ? NotWritable(*named) : errno;
    return std::nullopt;
  }
  // Not through a link put there between the look and the open either.
  const os::Handle fd = os::OpenPath(host_path, os::Open::kReadWriteNoLink);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  if (const std::optional<os::FileInfo> opened = os::InfoOf(fd); !IsWritableRegular(opened)) {
    error = opened ? NotWritable(*opened) : errno;
    os::Close(fd);
    return std::nullopt;
  }
  TextWriter writer(fd, host_path, io);  // closes the descriptor if a step below throws

  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!info) ThrowSystemFailure(errno, FailureSite::kSize, host_path.string());
  const uint64_t size = info->size;
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(size, kCtrlZWindow));
  const uint64_t tail_start = size - tail_size;
  char tail[kCtrlZWindow];
  size_t done = 0;
  while (done < tail_size) {
    const IoDone got = io.ReadAt(fd, tail + done, tail_size - done, tail_start + done);
    if (got.error == EINTR) continue;
    if (got.error != 0) ThrowSystemFailure(got.error, FailureSite::kRead, host_path.string());
    if (got.count == 0) break;
    done += got.count;
  }
  uint64_t write_at = size;
  if (const void* mark = std::memchr(tail, kCtrlZ, done)) {
    write_at = tail_start + static_cast<uint64_t>(static_cast<const char*>(mark) - tail);
    if (const int cut = io.Truncate(fd, write_at); cut != 0) {
      ThrowSystemFailure(cut, FailureSite::kWrite, host_path.string());
    }
  }
  if (os::SetPosition(fd, write_at) != 0) {
    ThrowSystemFailure(errno, FailureSite::kSeek, host_path.string());
  }
  return writer;
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      io_(other.io_),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      deferred_(std::move(other.deferred_)),
      failed_(other.failed_) {
  other.buffer_.clear();
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      try {
        if (!failed_) FlushBuffer();
      } catch (...) {
      }
      io_->Close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    io_ = other.io_;
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    deferred_ = std::move(other.deferred_);
    failed_ = other.failed_;
  }
  return *this;
}

// Quietly writes what is still buffered: the caller did not reach Close, usually because
// an error is on its way out, and the lines written so far are better kept than lost.
TextWriter::~TextWriter() {
  if (fd_ < 0) return;
  try {
    if (!failed_) FlushBuffer();
  } catch (...) {
  }
  io_->Close(fd_);
}

void TextWriter::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

void TextWriter::Write(std::string_view text) {
  if (buffer_.size() + text.size() > kBufferSize) {
    FlushBuffer();
    if (text.size() >= kBufferSize) {
      buffer_.assign(text);
      FlushBuffer();
      return;
    }
  }
  buffer_.append(text);
}

void TextWriter::Write(const TextLine& line, size_t begin, size_t end) {
  if (begin >= end) return;
  if (line.held()) {
    Write(std::string_view(line.text()).substr(begin, end - begin));
    return;
  }
  // Straight from the source file into this buffer, a buffer load at a time.
  while (begin < end) {
    if (buffer_.size() >= kBufferSize) FlushBuffer();
    const size_t room = kBufferSize - buffer_.size();
    const size_t count = std::min(room, end - begin);
    const size_t old_size = buffer_.size();
    buffer_.resize(old_size + count);
    line.ReadAt(begin, buffer_.data() + old_size, count);
    begin += count;
  }
}

void TextWriter::FlushBuffer() {
  if (failed_) {
    buffer_.clear();
    ThrowSystemFailure(EIO, FailureSite::kWrite, path_.string() + ": an earlier write failed");
  }
  size_t done = 0;
  while (done < buffer_.size()) {
    const IoDone put = io_->Write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put.error == EINTR) continue;
    if (put.error != 0) {
      failed_ = true;
      buffer_.clear();
      ThrowSystemFailure(put.error, FailureSite::kWrite, path_.string());
    }
    if (put.count == 0) {
      failed_ = true;
      buffer_.clear();
      ThrowRuntimeFailure(kDiskWriteError, FailureSite::kWrite, path_.string() + ": short write");
    }
    done += put.count;
  }
  buffer_.clear();
}

void TextWriter::Sync() {
  FlushBuffer();
  try {
    DeferredSyncs::SyncFile(fd_, path_, deferred_.get(), *io_);
  } catch (...) {
    // What a failed flush left in the file is unknown: nothing is written after it.
    failed_ = true;
    throw;
  }
}

void TextWriter::Close() {
  if (fd_ < 0) return;
  try {
    FlushBuffer();
  } catch (...) {
    buffer_.clear();
    io_->Close(std::exchange(fd_, -1));
    throw;
  }
  CloseOrThrow(std::exchange(fd_, -1), path_, *io_);
}

}  // namespace talvorn
