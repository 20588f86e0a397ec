#pragma once
// The one seam through which the program touches the board's files: every name is a DOS
// name resolved through the drive map. Until the board is known (SetBoard), a name
// without a drive letter is a host path; after it, such a name lies on the board, and
// only the program's own files are host paths. Tests derive from it to feed figures such
// as free space or to make an operation fail.
#include <sys/stat.h>

#include <array>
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

#include "platform/deferred_syncs.h"
#include "platform/dos_path.h"
#include "platform/file_holders.h"
#include "platform/file_lock.h"
#include "platform/held_directories.h"
#include "platform/open_file_io.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
#include "platform/written_files.h"

namespace talvorn {

class DosFiles {
 public:
  DosFiles();
  explicit DosFiles(DriveMap drives);
  virtual ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DriveMap& drives() {
    Changed();
    return drives_;
  }
  const DriveMap& drives() const { return drives_; }

  // From now on a name without a drive letter lies on the board whose WILDCAT directory
  // is `wildcat_dir`, except `own_files`: host paths the sysop chose (TALVORN.CFG,
  // TALVORN.LOG, TALVORN.ERR), however they are spelled.
  void SetBoard(std::string_view wildcat_dir, const std::vector<std::string>& own_files);
  bool board_known() const { return board_.has_value(); }
  // One of the program's own files given to SetBoard, however it is spelled.
  bool IsOwnFile(std::string_view name) const;

  virtual std::optional<std::filesystem::path> Resolve(std::string_view dos_name) const;
  // The same place as Resolve, given as the host directory's path and the entry's name
  // in it: many names of one held directory are told without a path built for each.
  // Both views last until the next call, or until the directories are let go.
  struct HostEntry {
    std::string_view directory;
    std::string_view name;
  };
  virtual std::optional<HostEntry> ResolveEntry(std::string_view dos_name) const;

  // Whether the file a name leads to, links followed, lies within a mapped drive's
  // directory (for a name not made yet: the directory it would be made in). The
  // program's own files count as inside; a name that resolves to nothing is outside.
  virtual Containment CheckContainment(std::string_view dos_name) const;
  // Where a name leads once every link is followed (a part not made yet as it would be
  // made): two names lead to one place only when they are one file. None for a loop of
  // links or a name that does not resolve.
  virtual std::optional<std::filesystem::path> LeadsTo(std::string_view dos_name) const;

  // While the directories are held: learns, a few names at a time on several threads,
  // what the questions below will ask of each of `dos_names`, so that they need not wait
  // for the file system one name after another. Answers are as without it.
  void LearnAttributes(std::span<const std::string_view> dos_names) const;

  // True for a non-empty name that is an existing regular file (not a directory).
  virtual bool FileExists(std::string_view dos_name) const;
  // True for an existing directory (the empty name is the current directory until the
  // board is known, then no directory).
  virtual bool DirectoryExists(std::string_view dos_name) const;
  // True when anything at all has the name: a file, a directory, a symbolic link (even
  // one that leads nowhere).
  virtual bool EntryExists(std::string_view dos_name) const;
  // The DOS read-only attribute: no write permission bit for the owner.
  virtual bool IsReadOnly(std::string_view dos_name) const;
  // Can be opened as a data file for reading and writing: exists, regular, not read-only.
  virtual bool IsPresent(std::string_view dos_name) const;

  virtual std::optional<RecordFile> OpenRecords(std::string_view dos_name, size_t record_size);
  // A new file, never one that exists under that name (a file or a link of that name,
  // even a dangling one, makes it fail with EEXIST in errno).
  virtual std::optional<RecordFile> CreateRecords(std::string_view dos_name, size_t record_size);
  // Lines longer than `held_line_limit()` are read without being held (see TextLine).
  virtual std::optional<TextReader> OpenText(std::string_view dos_name);
  virtual std::optional<TextWriter> CreateText(std::string_view dos_name);
  // An existing regular file; a symbolic link of that name is not followed, and fails.
  virtual std::optional<TextWriter> AppendText(std::string_view dos_name);

  // What the files opened here read, write and flush through.
  OpenFileIo& file_io() const { return *io_; }

  size_t held_line_limit() const { return held_line_limit_; }
  void set_held_line_limit(size_t bytes) { held_line_limit_ = bytes; }

  // False when the file could not be erased (missing, read-only, ...).
  virtual bool Erase(std::string_view dos_name);
  // Renames; never replaces an existing target (as under DOS). A failure throws
  // UnexpectedFailure with the system's error number.
  virtual void Rename(std::string_view from, std::string_view to);
  // Rename whose new name keeps the letter case given for its last part (Rename gives a
  // new name upper case, as DOS would); for putting a file back under its old spelling.
  virtual void RenameKeepingCase(std::string_view from, std::string_view to);
  // Erase that throws UnexpectedFailure on failure.
  virtual void EraseOrFail(std::string_view dos_name);

  // Makes a directory (its parent must exist); an existing one is fine. A failure
  // throws UnexpectedFailure.
  virtual void MakeDirectory(std::string_view dos_name);
  // Makes a directory that must be new: anything already of that name (a directory, a
  // link) makes it fail with EEXIST, as any other failure, as an UnexpectedFailure.
  virtual void MakeNewDirectory(std::string_view dos_name);
  // Removes an empty directory; false when it is missing or not empty.
  virtual bool RemoveDirectory(std::string_view dos_name);

  // Free bytes available to the user on the file system holding `dos_dir` (64-bit).
  // -1 when `dos_dir` has no drive letter or its drive is not mapped.
  virtual int64_t FreeSpace(std::string_view dos_dir) const;

  // What a name is on the host, for the checks made before processing: which file it is
  // (so that two spellings of one file are told apart from two files), how big a regular
  // file is, and on which file system a host directory lies. None when it does not exist.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
  };
  virtual std::optional<FileIdentity> IdentityOf(std::string_view dos_name) const;
  // A file as it stands: which file, how long, last written when. Another program that
  // writes a file changes its stamp.
  struct FileStamp {
    FileIdentity id;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };
  virtual std::optional<FileStamp> StampOf(std::string_view dos_name) const;
  // The same, without asking the disk again while the directories are held and the file
  // was asked about before and not opened to be written since (a rename keeps a stamp).
  std::optional<FileStamp> KnownStampOf(std::string_view dos_name) const;

  // Takes an exclusive lock on `dos_name` (created when missing) for as long as the
  // returned lock lives; the kernel lets it go when the process ends, however it ends.
  // When another process holds it: no lock, and that process's id as it wrote it.
  struct LockAttempt {
    std::optional<FileLock> lock;
    long holder = 0;  // 0 when unknown
    int error = 0;    // errno when the lock file could not be opened
  };
  virtual LockAttempt LockExclusively(std::string_view dos_name);
  // Who holds that lock, asked without creating or changing the file (FileLock::HolderOf).
  virtual std::optional<long> LockHolder(std::string_view dos_name) const;
  // Other processes that hold a file of these host directories open, or a lock on one
  // (see file_holders.h).
  virtual FileHolders HoldersOf(std::span<const std::filesystem::path> host_directories) const;
  // The size of a regular file; 0 for a name that is none.
  virtual uint64_t RegularFileSize(std::string_view dos_name) const;
  // The file system a host directory lies on, and its room as it counts it: in blocks of
  // `block_size` bytes (a file takes whole blocks) and in entries (each new file takes
  // one; none when the file system sets no limit). Figures available to the running user.
  struct FileSystemSpace {
    dev_t device = 0;
    uint64_t block_size = 0;
    uint64_t free_blocks = 0;
    std::optional<uint64_t> free_entries;
  };
  virtual std::optional<FileSystemSpace> SpaceOf(const std::filesystem::path& host_directory) const;
  // Whether a host directory exists and the running user may create, rename and erase
  // entries in it. Root is told yes unless the file system itself is read-only; that is
  // what root's renames will meet.
  virtual bool HostDirectoryWritable(const std::filesystem::path& host_directory) const;
  virtual bool IsHostDirectory(const std::filesystem::path& host_path) const;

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

  // Looking without touching (the board check): the names in a directory, sorted (none
  // when it cannot be listed), and the size and first `max_bytes` bytes of a regular
  // file, opened for reading only (none, with errno set, when it cannot be read).
  virtual std::vector<std::string> ListNames(std::string_view dos_dir) const;
  struct FileStart {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
  };
  virtual std::optional<FileStart> ReadFileStart(std::string_view dos_name, size_t max_bytes) const;

  // What recognises a file wherever it has been moved or copied to, without reading it
  // all: its size and a hash of its size and of its first and last kFingerprintBytes
  // bytes (all of a smaller file); where two files could still be taken for each other,
  // FullContentOf tells them apart. `id` is which file it is on this host now (for this
  // process only: a copy or another mount changes it). None when the name leads to no
  // regular file.
  static constexpr size_t kFingerprintBytes = 4096;
  struct FileFingerprint {
    uint64_t size = 0;
    uint64_t content = 0;
    FileIdentity id;
    bool SameContent(const FileFingerprint& other) const { return size == other.size && content == other.content; }
  };
  // `legacy`: the hash journals of format 2 recorded.
  std::optional<FileFingerprint> FingerprintOf(std::string_view dos_name, bool legacy = false) const;
  // The same for many names at once, read side by side on the machine's spare processors.
  std::vector<std::optional<FileFingerprint>> FingerprintsOf(std::span<const std::string_view> dos_names) const;
  // Every byte of a regular file, hashed: none when it cannot be read.
  std::optional<ContentHash> FullContentOf(std::string_view dos_name) const;
  // True for a directory, or a regular file, that is itself no symbolic link.
  virtual bool IsPlainDirectory(std::string_view dos_name) const;
  virtual bool IsPlainFile(std::string_view dos_name) const;

  // While processing holds the board, each directory is resolved and opened once and
  // its files are reached from it (see held_directories.h). Names are found as without
  // the hold. Holds nest; the directories are let go when the outermost one ends.
  class Hold {
   public:
    explicit Hold(DosFiles& files) : files_(files) { files_.HoldDirectories(); }
    ~Hold() { files_.ReleaseDirectories(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    DosFiles& files_;
  };
  bool holding_directories() const { return hold_depth_ > 0; }
  // Forgets what the held directories listed, so that names are found as the disk has
  // them now (after a failure, when anything may have changed behind the program).
  void LookAgain();

 protected:
  // The flush itself.
  virtual void FlushDirectoryOf(std::string_view dos_name);
  // Files opened from now on go through `io` (which outlives them) in place of the system.
  void UseFileIo(OpenFileIo& io) { io_ = &io; }

 private:
  // Where a name leads: an entry of a held directory, or a host path.
  struct Location {
    HeldDirectory* dir = nullptr;
    std::string name;     // the entry's name in `dir`, or the host path
    HeldDirectory::Entry* entry = nullptr;  // the entry `dir` lists under `name`
  };
  // A name as it is taken: a host path, or a DOS name with its drive spelled out.
  struct Spelling {
    bool host = false;
    std::string name;
  };
  Spelling Spell(std::string_view dos_name) const;
  bool IsHostName(std::string_view dos_name) const;  // as Spell(dos_name).host
  std::optional<std::filesystem::path> ResolveAnew(std::string_view dos_name) const;
  ContainmentCheck& Containments() const;
  std::optional<Location> Locate(std::string_view dos_name) const;
  std::optional<Location> LocateAnew(std::string_view dos_name) const;
  void Changed() { ++generation_; }
  // An entry made (a renamed file brings its attributes) or gone (giving them up).
  void Made(const Location& location, EntryFacts facts = {});
  // A file opened to be written: its stamp is no longer known. Which file it is.
  std::optional<FileIdentity> Writing(const Location& location);
  EntryFacts Gone(const Location& location);
  // The error number; 0 when erased.
  int EraseLocated(const std::optional<Location>& location, std::string_view dos_name);
  static std::filesystem::path HostPath(const Location& location);
  bool StatName(std::string_view dos_name, struct stat& info) const;
  void RenameLocated(std::string_view from, std::string_view to, const std::optional<Location>& to_location);
  static std::optional<FileAttributes> AttributesOf(const Location& location);
  void HoldDirectories();
  void ReleaseDirectories();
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

  DriveMap drives_;
  std::optional<BoardBase> board_;
  std::set<std::filesystem::path> own_files_;  // absolute, as spelled
  size_t held_line_limit_ = kHeldLineLimit;
  OpenFileIo* io_ = &OpenFileIo::System();
  mutable std::unique_ptr<ContainmentCheck> containment_;
  mutable uint64_t containment_generation_ = 0;
  uid_t user_;  // the effective user, for whom a file opens as its owner bits say
  int hold_depth_ = 0;
  mutable std::unique_ptr<HeldDirectories> held_;
  // A step asks about the same name several times between two changes (present? then
  // rename it): the last names located while held, and the change count they hold for.
  struct Remembered {
    std::string dos_name;
    Location location;
    uint64_t generation = 0;
  };
  mutable std::array<Remembered, 2> remembered_{};
  mutable std::string resolved_directory_;  // what ResolveEntry's views point into
  mutable std::string resolved_name_;
  mutable size_t next_remembered_ = 0;
  uint64_t generation_ = 1;
  // What the run writes, while recording; those of ended recordings stay for the files
  // that still use them.
  std::unique_ptr<WrittenFiles> written_files_;
  std::vector<std::unique_ptr<WrittenFiles>> ended_recordings_;
  std::shared_ptr<DeferredSyncs> deferred_;
  // The files opened to be written while the directories are held.
  std::set<FileIdentity> written_;
  // The directories whose flush waits, by their spelling in upper case (a directory
  // sorts before those within it): one name in each.
  std::map<std::string, std::string> deferred_directories_;
};

}  // namespace talvorn
