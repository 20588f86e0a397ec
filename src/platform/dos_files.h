#pragma once
// The one way the program touches the board's files: every name is a DOS name, resolved
// as DosNames says, and every call of the system goes through the operating-system seam
// (os/os.h). Grouped by concern: what a name is (queries), what the run opens and
// changes, what recognises a file (fingerprints), and when the disk is made to keep it
// (syncs). Tests derive from it to feed figures such as free space or to make an opening,
// a change or a flush fail: those calls are virtual, the rest are not.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/deferred_syncs.h"
#include "platform/dos_names.h"
#include "platform/file_facts.h"
#include "platform/file_holders.h"
#include "platform/file_lock.h"
#include "platform/open_file_io.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
#include "platform/written_files.h"

namespace talvorn {

class DosFiles : public DosNames, public FileFacts {
 public:
  DosFiles();
  explicit DosFiles(DriveMap drives);
  ~DosFiles() override;

  // ---- Queries: what a name is (dos_files_queries.cpp).

  // True for a non-empty name that is an existing regular file (not a directory).
  bool FileExists(std::string_view dos_name) const;
  // True for an existing directory (the empty name is the current directory until the
  // board is known, then no directory).
  bool DirectoryExists(std::string_view dos_name) const;
  // True when anything at all has the name: a file, a directory, a symbolic link (even
  // one that leads nowhere).
  bool EntryExists(std::string_view dos_name) const;
  // The DOS read-only attribute: no write permission for the owner.
  bool IsReadOnly(std::string_view dos_name) const;
  // Can be opened as a data file for reading and writing: exists, regular, not read-only.
  bool IsPresent(std::string_view dos_name) const;
  // True for a directory, or a regular file, that is itself no symbolic link.
  bool IsPlainDirectory(std::string_view dos_name) const;
  bool IsPlainFile(std::string_view dos_name) const;
  // The size of a regular file; 0 for a name that is none.
  uint64_t RegularFileSize(std::string_view dos_name) const;

  // What a name is on the host, for the checks made before processing; none when it
  // does not exist.
  std::optional<FileIdentity> IdentityOf(std::string_view dos_name) const;
  std::optional<FileStamp> StampOf(std::string_view dos_name) const;
  // The same, without asking the disk again while the directories are held and the file
  // was asked about before and not opened to be written since (a rename keeps a stamp).
  std::optional<FileStamp> KnownStampOf(std::string_view dos_name) const;
  // While the directories are held: learns, a few names at a time on several threads,
  // what the questions above will ask of each of `dos_names`, so that they need not wait
  // for the file system one name after another. Answers are as without it.
  void LearnAttributes(std::span<const std::string_view> dos_names) const;

  // Free bytes available to the user on the file system holding `dos_dir` (64-bit).
  // -1 when `dos_dir` has no drive letter or its drive is not mapped.
  virtual int64_t FreeSpace(std::string_view dos_dir) const;
  virtual std::optional<FileSystemSpace> SpaceOf(const std::filesystem::path& host_directory) const;
  // Whether a host directory exists and the running user may create, rename and erase
  // entries in it. Root is told yes unless the file system itself is read-only; that is
  // what root's renames will meet.
  bool HostDirectoryWritable(const std::filesystem::path& host_directory) const;
  bool IsHostDirectory(const std::filesystem::path& host_path) const;

  // Takes an exclusive lock on `dos_name` (created when missing) for as long as the
  // returned lock lives; the system lets it go when the process ends, however it ends.
  LockAttempt LockExclusively(std::string_view dos_name);
  // Who holds that lock, asked without creating or changing the file (FileLock::HolderOf).
  std::optional<long> LockHolder(std::string_view dos_name) const;
  // Other processes that hold a file of these host directories open, or a lock on one
  // (see file_holders.h).
  FileHolders HoldersOf(std::span<const std::filesystem::path> host_directories) const;

  // Looking without touching (the board check): the names in a directory, sorted (none
  // when it cannot be listed), and the size and first `max_bytes` bytes of a regular
  // file, opened for reading only (none when it cannot be read, the system's reason in
  // `*error` when one is given).
  std::vector<std::string> ListNames(std::string_view dos_dir) const;
  std::optional<FileStart> ReadFileStart(std::string_view dos_name, size_t max_bytes, int* error = nullptr) const;

  // ---- Opening and changing (dos_files.cpp). Each opening gives the system's reason it
  // failed in `error`: 0 when it opened, and when the name leads to no host file (no call
  // of the system was made), where OpenText says EIO. The forms without `error` drop the
  // reason. A test that makes an opening fail overrides the form with `error`, and names
  // the other with a using-declaration.

  virtual std::optional<RecordFile> OpenRecords(std::string_view dos_name, size_t record_size, int& error);
  // A new file, never one that exists under that name (a file or a link of that name,
  // even a dangling one, makes it fail with EEXIST).
  virtual std::optional<RecordFile> CreateRecords(std::string_view dos_name, size_t record_size, int& error);
  // Lines longer than `held_line_limit()` are read without being held (see TextLine).
  virtual std::optional<TextReader> OpenText(std::string_view dos_name, int& error);
  virtual std::optional<TextWriter> CreateText(std::string_view dos_name, int& error);
  // An existing regular file; a symbolic link of that name is not followed, and fails.
  virtual std::optional<TextWriter> AppendText(std::string_view dos_name, int& error);

  std::optional<RecordFile> OpenRecords(std::string_view dos_name, size_t record_size) {
    int error = 0;
    return OpenRecords(dos_name, record_size, error);
  }
  std::optional<RecordFile> CreateRecords(std::string_view dos_name, size_t record_size) {
    int error = 0;
    return CreateRecords(dos_name, record_size, error);
  }
  std::optional<TextReader> OpenText(std::string_view dos_name) {
    int error = 0;
    return OpenText(dos_name, error);
  }
  std::optional<TextWriter> CreateText(std::string_view dos_name) {
    int error = 0;
    return CreateText(dos_name, error);
  }
  std::optional<TextWriter> AppendText(std::string_view dos_name) {
    int error = 0;
    return AppendText(dos_name, error);
  }

  // What the files opened here read, write and flush through.
  OpenFileIo& file_io() const { return *io_; }
  size_t held_line_limit() const { return held_line_limit_; }
  void set_held_line_limit(size_t bytes) { held_line_limit_ = bytes; }

  // False when the file could not be erased (missing, read-only, ...).
  virtual bool Erase(std::string_view dos_name);
  // Erase that throws UnexpectedFailure on failure.
  virtual void EraseOrFail(std::string_view dos_name);
  // Renames; never replaces an existing target (as under DOS). A failure throws
  // UnexpectedFailure with the system's error number.
  virtual void Rename(std::string_view from, std::string_view to);
  // Rename whose new name keeps the letter case given for its last part (Rename gives a
  // new name upper case, as DOS would); for putting a file back under its old spelling.
  virtual void RenameKeepingCase(std::string_view from, std::string_view to);

  // Makes a directory (its parent must exist); an existing one is fine. A failure
  // throws UnexpectedFailure.
  void MakeDirectory(std::string_view dos_name);
  // Makes a directory that must be new: anything already of that name (a directory, a
  // link) makes it fail with EEXIST, as any other failure, as an UnexpectedFailure.
  void MakeNewDirectory(std::string_view dos_name);
  // Removes an empty directory; false when it is missing or not empty.
  bool RemoveDirectory(std::string_view dos_name);

  // ---- Fingerprints (dos_files_fingerprints.cpp): none when the name leads to no
  // regular file, with the system's reason in `*error` when a call of it failed (0 when
  // none did: no such entry, no regular file, a file cut short while read). `legacy`:
  // the hash journals of format 2 recorded.

  std::optional<FileFingerprint> FingerprintOf(std::string_view dos_name, bool legacy = false,
                                               int* error = nullptr) const;
  // The same for many names at once, read side by side on the machine's spare processors.
  std::vector<std::optional<FileFingerprint>> FingerprintsOf(std::span<const std::string_view> dos_names) const;
  // Every byte of a regular file, hashed: none when it cannot be read.
  std::optional<ContentHash> FullContentOf(std::string_view dos_name, int* error = nullptr) const;

  // ---- Syncs and what the run wrote (dos_files_syncs.cpp).

  // Flushes the directory holding `dos_name` so that renames survive a power failure;
  // while flushes are deferred, at FlushDeferredSyncs.
  void SyncDirectoryOf(std::string_view dos_name);

  // Under a run's journal the steps' flushes wait for its commit (see deferred_syncs.h):
  // from DeferSyncs on, the files opened here start their write-back when flushed, and
  // directories are noted. FlushDeferredSyncs waits for the files, then flushes the
  // directories; DropDeferredSyncs gives all of it up (the run is being put back). Both
  // end deferring.
  void DeferSyncs();
  void FlushDeferredSyncs();
  void DropDeferredSyncs();

  // While recording, every file created here is hashed as it is written and `recorder`
  // told of it when closed (see written_files.h); before such a file is renamed, its data
  // is flushed and the recorder asked. Recording ends at StopRecordingWrites.
  void RecordWrites(WriteRecorder& recorder);
  void StopRecordingWrites();
  // What the run wrote that the file at `dos_name` is, while recording: none for a file
  // it did not write.
  const HashingIo* WrittenFileAt(std::string_view dos_name) const;
  // What the run wrote so far, as the recording knows it (none when not recording).
  std::vector<WrittenFiles::Fact> WrittenSoFar() const {
    return written_files_ ? written_files_->Facts() : std::vector<WrittenFiles::Fact>{};
  }

 protected:
  // The flush itself.
  virtual void FlushDirectoryOf(std::string_view dos_name);
  // Files opened from now on go through `io` (which outlives them) in place of the system.
  void UseFileIo(OpenFileIo& io) { io_ = &io; }

 private:
  // A file opened to be written: its stamp is no longer known. Which file it is.
  std::optional<FileIdentity> Writing(const Location& location);
  // The error number; 0 when erased.
  int EraseLocated(const std::optional<Location>& location, std::string_view dos_name);
  // Links followed; in a held directory from its handle, without walking the path again.
  std::optional<os::FileInfo> InfoOfName(std::string_view dos_name) const;
  void RenameLocated(std::string_view from, std::string_view to, const std::optional<Location>& to_location);
  // A file opened to be written (`made`: its entry may be new): the held lists and the
  // written files learn of it, and its flushes follow the run's deferring.
  template <typename File>
  std::optional<File> Opened(const Location& location, std::optional<File> file, bool made,
                             HashingIo* hashing = nullptr) {
    if (file && made) Made(location);
    const std::optional<FileIdentity> id = file ? Writing(location) : std::nullopt;
    if (hashing != nullptr && written_files_->IsPending(*hashing)) {
      written_files_->Created(*hashing, id ? std::optional(WrittenFiles::Identity{id->device, id->inode}) : std::nullopt);
    } else if (hashing != nullptr && file) {
      hashing->Opened();
    }
    if (!file) return file;
    if (deferred_) file->DeferSyncsTo(deferred_);
    return file;
  }
  // The io a file opened to be written goes through: its own while the run records what
  // it writes.
  OpenFileIo& IoForNew(std::string_view dos_name, HashingIo*& hashing);
  OpenFileIo& IoForExisting(const Location& location, HashingIo*& hashing);

  size_t held_line_limit_ = kHeldLineLimit;
  OpenFileIo* io_ = &OpenFileIo::System();
  // What the run writes, while recording; those of ended recordings stay for the files
  // that still use them.
  std::unique_ptr<WrittenFiles> written_files_;
  std::vector<std::unique_ptr<WrittenFiles>> ended_recordings_;
  std::shared_ptr<DeferredSyncs> deferred_;
  // The directories whose flush waits, by their spelling in upper case (a directory
  // sorts before those within it): one name in each.
  std::map<std::string, std::string> deferred_directories_;
};

}  // namespace talvorn
