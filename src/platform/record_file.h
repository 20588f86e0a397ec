#pragma once
// Files of fixed-length binary records, read and written byte-exact. A failure of an
// operation on an open file is not something a caller handles: it throws
// UnexpectedFailure and ends the run in the exit handler's box.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "platform/deferred_syncs.h"
#include "platform/open_file_io.h"

namespace talvorn {

class RecordFile {
 public:
  // An existing file, opened for reading and writing (DOS open mode 0x42). None when it
  // does not exist, is a directory, or cannot be opened for reading and writing (a
  // read-only file counts as not openable, as under DOS), `error` saying why (EISDIR,
  // EACCES for a read-only file; 0 when it opened). Its reads, writes and flushes go
  // through `io`, which must outlive it.
  static std::optional<RecordFile> Open(const std::filesystem::path& host_path, size_t record_size, OpenFileIo& io,
                                        int& error);
  static std::optional<RecordFile> Open(const std::filesystem::path& host_path, size_t record_size,
                                        OpenFileIo& io = OpenFileIo::System());
  // A new, empty file, made only where no file or link of that name exists. None when it
  // cannot be created (anything of that name, missing directory), `error` saying why.
  static std::optional<RecordFile> Create(const std::filesystem::path& host_path, size_t record_size, OpenFileIo& io,
                                          int& error);
  static std::optional<RecordFile> Create(const std::filesystem::path& host_path, size_t record_size,
                                          OpenFileIo& io = OpenFileIo::System());

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // closes quietly if Close() was not called

  size_t record_size() const { return record_size_; }
  const std::filesystem::path& path() const { return path_; }

  uint64_t SizeBytes() const;
  // Whole records in the file (a trailing partial record is not counted).
  uint64_t RecordCount() const;

  void Seek(uint64_t record_index);
  uint64_t Position() const { return position_; }
  // True when no byte follows the current record position (a trailing partial record is
  // not the end: ReadExact then fails on it).
  bool AtEnd() const;

  // Reads the record at the current position and advances. Returns false, reading
  // nothing, when less than one whole record remains. The buffers of ReadNext, ReadExact
  // and Write hold exactly one record (record_size() bytes).
  bool ReadNext(std::span<uint8_t> record);
  // As ReadNext, but a missing or partial record is a read failure (run-time error 100).
  void ReadExact(std::span<uint8_t> record);
  // Writes a whole record at the current position and advances.
  void Write(std::span<const uint8_t> record);
  // A piece of any length at byte `offset`, the position left alone: for what follows
  // the last whole record. A piece the file does not hold whole is a read failure.
  void ReadBytesAt(uint64_t offset, std::span<uint8_t> bytes);
  void WriteBytesAt(uint64_t offset, std::span<const uint8_t> bytes);

  // Flushes written data to the disk (fsync), or leaves it to `deferred` while that is
  // active.
  void Sync();
  void DeferSyncsTo(std::shared_ptr<DeferredSyncs> deferred) { deferred_ = std::move(deferred); }
  // Closes; a failing close throws.
  void Close();

 private:
  RecordFile(os::Handle fd, std::filesystem::path path, size_t record_size, uint64_t size, OpenFileIo& io);
  os::Handle fd_ = os::kNoHandle;
  OpenFileIo* io_;
  std::filesystem::path path_;
  size_t record_size_ = 0;
  uint64_t position_ = 0;  // in records
  // The file's size as last seen, so that reading a record costs one system call; it is
  // checked again with the system before a read is refused.
  uint64_t known_size_ = 0;
  std::shared_ptr<DeferredSyncs> deferred_;
};

}  // namespace talvorn
