/*
 * Reads and writes fixed-length records through a descriptor that one object owns at a time,
 * turning a record index into a byte offset. Open and Create hand system failures back through
 * `error` and an empty optional, while operations on the open file throw. Transfers name their
 * offset explicitly, so the current place lives in position_ and Seek needs no system call.
 * ReadNext and Write leave the transfer to ReadBytesAt and WriteBytesAt and advance only once
 * these return. Writes raise known_size_, and reads rely on it until it looks too small.
 */
#include "platform/record_file.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/failure.h"
#include "platform/os/os.h"

namespace talvorn {
namespace {

// Owner write permission is checked by hand: root may write to anything, but a file
// without it carries the DOS read-only attribute and must not be written.
bool IsWritableRegular(const std::optional<os::FileInfo>& info) {
  return info && info->kind == os::Kind::kFile && info->owner_writes;
}

// Why a file of `info` is no data file to write: a directory, a read-only file (EACCES)
// or anything else.
int NotWritable(const os::FileInfo& info) {
  if (info.kind == os::Kind::kDirectory) return EISDIR;
  // A regular file gets here only after IsWritableRegular refused it, so the missing owner write
  // bit is the one reason left.
  return info.kind == os::Kind::kFile ? EACCES : EINVAL;
}

void CheckRecordSize(size_t record_size) {
  // RecordCount divides by this size, so zero is refused before a file is opened or created.
  if (record_size == 0) throw std::invalid_argument("record size 0");
}

}  // namespace

RecordFile::RecordFile(os::Handle fd, std::filesystem::path path, size_t record_size, uint64_t size, OpenFileIo& io)
    : fd_(fd), io_(&io), path_(std::move(path)), record_size_(record_size), known_size_(size) {}

std::optional<RecordFile> RecordFile::Open(const std::filesystem::path& host_path, size_t record_size,
                                           OpenFileIo& io) {
  int error = 0;
  return Open(host_path, record_size, io, error);
}

std::optional<RecordFile> RecordFile::Open(const std::filesystem::path& host_path, size_t record_size, OpenFileIo& io,
                                           int& error) {
  CheckRecordSize(record_size);
  error = 0;
  if (const std::optional<os::FileInfo> named = os::InfoOfPath(host_path, os::Follow::kLinks);
      !IsWritableRegular(named)) {
    // An empty `named` means the lookup itself failed, and errno still holds its reason.
    error = named ? NotWritable(*named) : errno;
    return std::nullopt;
  }
  const os::Handle fd = os::OpenPath(host_path, os::Open::kReadWrite);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  // Looked at again through the descriptor, since the name may have come to mean another file
  // between the first look and the open.
  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!IsWritableRegular(info)) {
    // Taken before the close below, which could overwrite errno.
    error = info ? NotWritable(*info) : errno;
    os::Close(fd);
    return std::nullopt;
  }
  return RecordFile(fd, host_path, record_size, info->size, io);
}

std::optional<RecordFile> RecordFile::Create(const std::filesystem::path& host_path, size_t record_size,
                                             OpenFileIo& io) {
  int error = 0;
  return Create(host_path, record_size, io, error);
}

std::optional<RecordFile> RecordFile::Create(const std::filesystem::path& host_path, size_t record_size,
                                             OpenFileIo& io, int& error) {
  CheckRecordSize(record_size);
  const os::Handle fd = os::OpenPath(host_path, os::Open::kNewReadWrite);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  error = 0;
  return RecordFile(fd, host_path, record_size, 0, io);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      io_(other.io_),
      path_(std::move(other.path_)),
      record_size_(other.record_size_),
      position_(other.position_),
      known_size_(other.known_size_),
      deferred_(std::move(other.deferred_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    // The old descriptor goes back through the io_ it was opened with, before that pointer is
    // replaced; a close error is dropped because a noexcept move cannot report it.
    if (fd_ >= 0) io_->Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    io_ = other.io_;
    path_ = std::move(other.path_);
    record_size_ = other.record_size_;
    position_ = other.position_;
    known_size_ = other.known_size_;
    deferred_ = std::move(other.deferred_);
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) io_->Close(fd_);
}

uint64_t RecordFile::SizeBytes() const {
  const std::optional<os::FileInfo> info = os::InfoOf(fd_);
  if (!info) ThrowSystemFailure(errno, FailureSite::kSize, path_.string());
  return info->size;
}

// Integer division drops the partial record: 250 bytes in records of 100 count as 2.
uint64_t RecordFile::RecordCount() const { return SizeBytes() / record_size_; }

void RecordFile::Seek(uint64_t record_index) {
  if (fd_ < 0) ThrowSystemFailure(EBADF, FailureSite::kSeek, path_.string());
  position_ = record_index;
}

// Counted in bytes, as DOS does: a trailing partial record is not the end, so reading it
// with ReadExact fails instead of dropping its bytes unnoticed.
bool RecordFile::AtEnd() const { return position_ * record_size_ >= SizeBytes(); }

bool RecordFile::ReadNext(std::span<uint8_t> record) {
  if (record.size() != record_size_) throw std::invalid_argument("record buffer of the wrong size");
  const uint64_t start = position_ * record_size_;
  // With records of 100, position 2 and a known size of 250, the record would end at 300, so the
  // system is asked again. If the size is still 250, the result is false and the position stays at
  // 2.
  if (known_size_ < start + record_size_) {
    known_size_ = SizeBytes();
    if (known_size_ < start + record_size_) return false;
  }
  ReadBytesAt(start, record);
  ++position_;
  return true;
}

void RecordFile::ReadBytesAt(uint64_t start, std::span<uint8_t> bytes) {
  size_t done = 0;
  // One call may deliver less than asked: after 60 of 100 bytes, the next asks for 40 at start +
  // 60. An interrupted call is repeated with `done` unchanged.
  while (done < bytes.size()) {
    const IoDone got = io_->ReadAt(fd_, bytes.data() + done, bytes.size() - done, start + done);
    if (got.error == EINTR) continue;
    if (got.error != 0) ThrowSystemFailure(got.error, FailureSite::kRead, path_.string());
    // The file shrank under us: the record is no longer there.
    if (got.count == 0) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, path_.string() + ": short read");
    done += got.count;
  }
}

void RecordFile::ReadExact(std::span<uint8_t> record) {
  if (!ReadNext(record)) {
    // A refused ReadNext does not advance, so position_ still names the record that failed,
    // counted from 0.
    ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead,
                        path_.string() + ": record " + std::to_string(position_) + " missing or incomplete");
  }
}

void RecordFile::Write(std::span<const uint8_t> record) {
  if (record.size() != record_size_) throw std::invalid_argument("record buffer of the wrong size");
  WriteBytesAt(position_ * record_size_, record);
  ++position_;
}

void RecordFile::WriteBytesAt(uint64_t start, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const IoDone put = io_->WriteAt(fd_, bytes.data() + done, bytes.size() - done, start + done);
    if (put.error == EINTR) continue;
    if (put.error != 0) ThrowSystemFailure(put.error, FailureSite::kWrite, path_.string());
    // No progress without an error would otherwise keep this loop running forever.
    if (put.count == 0) ThrowRuntimeFailure(kDiskWriteError, FailureSite::kWrite, path_.string() + ": short write");
    done += put.count;
  }
  // The larger value is kept because a rewrite inside the file does not shorten it: rewriting the
  // first 100 of 500 bytes leaves 500.
  known_size_ = std::max(known_size_, start + bytes.size());
}

void RecordFile::Sync() { DeferredSyncs::SyncFile(fd_, path_, deferred_.get(), *io_); }

void RecordFile::Close() {
  if (fd_ < 0) return;
  // Given up before the close, so that if this throws, the destructor does not close the same
  // number a second time.
  const int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is gone even when close reports an error; retrying could
  // close another file's descriptor.
  if (const int error = io_->Close(fd); error != 0 && error != EINTR) {
    ThrowSystemFailure(error, FailureSite::kClose, path_.string());
  }
}

}  // namespace talvorn
