#pragma once
// What a run writes, known by its content as it is written: every file the run creates
// is hashed on its way to the disk, so that a put-back can tell the run's files from the
// board's by their bytes alone, with no second read. While recording, the files created
// through DosFiles go through a HashingIo of their own; a file reopened to be written
// (appended to, or opened a second time) goes through the same one.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content_hash.h"
#include "platform/open_file_io.h"

namespace talvorn {

// Told of the run's files (the journal).
class WriteRecorder {
 public:
  virtual ~WriteRecorder() = default;
  // A file the run created was closed by its last writer: it holds `size` bytes, whose
  // hash is `hash` (none when it was not written in order from its start). Never throws:
  // a failure to record is kept for RenamingWritten, which must then refuse.
  virtual void Written(std::string_view dos_name, uint64_t size, const std::optional<ContentHash>& hash) noexcept = 0;
  // Before a file the run wrote takes another name (one the board may use): its record
  // must be on the disk. Throws when it is not.
  virtual void RenamingWritten(std::string_view dos_name) = 0;
};

class WrittenFiles;

// The writes and flushes of one created file, hashed in the order they reach it.
class HashingIo : public OpenFileIo {
 public:
  HashingIo(WrittenFiles& owner, std::string dos_name, OpenFileIo& below)
      : owner_(owner), dos_name_(std::move(dos_name)), below_(below) {}

  IoDone Read(os::Handle fd, void* data, size_t count) override { return below_.Read(fd, data, count); }
  IoDone ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset) override {
    return below_.ReadAt(fd, data, count, offset);
  }
  IoDone Write(os::Handle fd, const void* data, size_t count) override;
  IoDone WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset) override;
  int Truncate(os::Handle fd, uint64_t size) override;
  int Sync(os::Handle fd) override { return below_.Sync(fd); }
  int Close(os::Handle fd) override;

  // One more writer has the file open.
  void Opened() { ++open_; }
  const std::string& dos_name() const { return dos_name_; }
  uint64_t size() const { return hasher_.bytes(); }
  std::optional<ContentHash> hash() const {
    if (!in_order_) return std::nullopt;
    return hasher_.Digest();
  }

 private:
  void Wrote(const void* data, size_t count, uint64_t offset);

  WrittenFiles& owner_;
  std::string dos_name_;
  OpenFileIo& below_;
  ContentHasher hasher_;
  bool in_order_ = true;
  int open_ = 0;
};

class WrittenFiles {
 public:
  explicit WrittenFiles(WriteRecorder& recorder) : recorder_(&recorder) {}
  // Recording ends; the files still open or kept for a flush may go on using their io.
  void Detach() { recorder_ = nullptr; }
  bool attached() const { return recorder_ != nullptr; }

  using Identity = std::pair<uint64_t, uint64_t>;  // device, inode

  // The io for a file about to be created as `dos_name`, writing through `below`.
  HashingIo& ForNewFile(std::string dos_name, OpenFileIo& below);
  // The created file is there: it is known from now on as `id`. A file that could not
  // be created is forgotten.
  void Created(HashingIo& io, std::optional<Identity> id);
  bool IsPending(const HashingIo& io) const { return pending_.contains(&io); }
  // The io of a file the run wrote, for opening it again; none for any other file.
  HashingIo* Find(Identity id);
  bool Holds(Identity id) const { return by_identity_.contains(id); }
  // What the run wrote that `id` is, for the record of what a run left.
  const HashingIo* Written(Identity id) const;

  WriteRecorder* recorder() { return recorder_; }

  // Every file the run wrote in order, as it stands now: its name when created, its size
  // and hash.
  struct Fact {
    std::string dos_name;
    uint64_t size = 0;
    ContentHash hash;
  };
  std::vector<Fact> Facts() const;

 private:
  friend class HashingIo;
  void Closed(HashingIo& io) noexcept;

  WriteRecorder* recorder_;
  std::map<const HashingIo*, std::unique_ptr<HashingIo>> pending_;
  std::map<Identity, std::unique_ptr<HashingIo>> by_identity_;
};

}  // namespace talvorn
