#pragma once
// The few calls that differ between operating systems, beneath DosFiles and the files it
// opens: each system has one implementation (posix/ here, win32/ beside it). The policy
// above (DOS names, containment, fingerprints, when to flush) calls nothing else of the
// system. A call that fails gives the system's error number: returned, or as errno
// where it returns -1 or none, as the POSIX call of that name does.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvorn::os {

// An open file or directory.
using Handle = int;
inline constexpr Handle kNoHandle = -1;
// As the directory of a call "At": the name is a path of its own.
inline constexpr Handle kNoDirectory = kNoHandle;

enum class Kind : unsigned char { kUnknown, kFile, kDirectory, kLink, kOther };

// What is asked of a file before it is opened, renamed or erased.
struct FileInfo {
  Kind kind = Kind::kUnknown;
  bool owner_reads = false;
  bool owner_writes = false;  // without it: the DOS read-only attribute
  uint32_t owner = 0;
  uint64_t device = 0;  // with `inode`, which file it is on this host now
  uint64_t inode = 0;
  uint64_t size = 0;
  uint64_t links = 0;  // names the file has
  // Only ever compared with itself, by the check that the files read did not change
  // before F10 (which can only refuse a run). Whether a file is the run's, an original or
  // the board's is decided by its bytes alone, never by this time.
  int64_t modified_ns = 0;
};

enum class Follow : bool { kNoLink = false, kLinks = true };

enum class Open {
  kRead,
  kReadNoWait,       // reading, and nothing opened can block or become the terminal
  kReadNoLink,       // reading, not through a final symbolic link
  kReadWrite,        // an existing file
  kReadWriteNoLink,  // an existing file, not through a final symbolic link
  kNewWriteOnly,     // a new file only: anything of that name (a dangling link too) fails
  kNewReadWrite,
  kLockFile,         // reading and writing, made when missing, never through a final link
};

// -1 with errno set on failure.
Handle OpenAt(Handle dir, const char* name, Open how);
Handle OpenPath(const std::filesystem::path& path, Open how);
Handle OpenDirectory(const std::filesystem::path& path);
int Close(Handle handle);

// As read, pread, write, pwrite: what was done, or -1 with errno set.
ssize_t Read(Handle file, void* data, size_t count);
ssize_t ReadAt(Handle file, void* data, size_t count, uint64_t offset);
ssize_t Write(Handle file, const void* data, size_t count);
ssize_t WriteAt(Handle file, const void* data, size_t count, uint64_t offset);
// 0, or -1 with errno set; the position -1 when unknown.
int Truncate(Handle file, uint64_t size);
int SetPosition(Handle file, uint64_t offset);
int64_t Position(Handle file);
// What was written to the file is on the disk.
int Sync(Handle file);
// Starts writing the file back without waiting (a hint: nothing is reported), on a
// handle of its own that stays open until closed.
Handle StartWriteBack(Handle file);

// None, with errno set, when nothing has the name.
std::optional<FileInfo> InfoAt(Handle dir, const char* name, Follow follow);
std::optional<FileInfo> InfoOfPath(const std::filesystem::path& path, Follow follow);
std::optional<FileInfo> InfoOf(Handle file);
// Whether the running user may open a file with `info` for reading and writing.
bool MayReadAndWrite(Handle dir, const char* name, const FileInfo& info);
// Whether the running user may make, rename and erase entries in a directory.
bool MayChangeDirectory(const std::filesystem::path& dir);
bool IsExecutable(const std::filesystem::path& path);

// Each entry's name but "." and "..", and its kind where the listing gives it, in no
// order; the directory stays open. False when it could not be read to the end.
bool ListDirectory(Handle dir, const std::function<void(std::string_view name, Kind kind)>& entry);

// 0, or the error number.
int RemoveFileAt(Handle dir, const char* name);
int MakeDirectoryAt(Handle dir, const char* name);
int RemoveDirectoryAt(Handle dir, const char* name);
// Never replaces an existing target (EEXIST).
int RenameNoReplace(Handle from_dir, const char* from, Handle to_dir, const char* to);
// The renames in a directory survive a power failure; 0 where the file system cannot
// be asked to.
int FlushDirectory(Handle dir);
int FlushDirectoryAt(const std::filesystem::path& dir);

// The room on the file system holding `path`, available to the running user: free
// blocks of `block_size` bytes, and entries (none when the system sets no limit).
struct Space {
  uint64_t block_size = 0;
  uint64_t free_blocks = 0;
  std::optional<uint64_t> free_entries;
};
std::optional<Space> SpaceAt(const std::filesystem::path& path);

// Where a path leads with every link followed; none when any part is missing.
std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path);

// Locks a range past the first bytes of `file` (where its holder writes its process id,
// which another process can still read) without waiting; the system ends the lock when
// the handle closes or the process ends. False when another process holds it.
bool TryLock(Handle file, bool exclusive);
long ProcessId();
// Which other processes hold files of some directories open is one call of each system
// too: FindFileHolders (file_holders.h).

// SIGHUP, SIGTERM and SIGINT, or what the system has for them: held back from this
// thread (a helper thread starts with every signal held), and taken once they arrived.
void HoldEndingSignals(bool hold);
// One that arrived while held, taken so that it no longer acts; 0 for none.
int TakeArrivedEndingSignal();
// As strsignal names it.
std::string SignalName(int signo);
// Runs `start` with every signal held, so that the threads it starts never take one.
void WithAllSignalsHeld(const std::function<void()>& start);

// The machine's local date.
struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};
std::optional<Date> LocalDate();
// The local time of a moment in seconds since 1970, as localtime_r gives it.
std::optional<std::tm> LocalTimeOf(std::time_t seconds);
// The running user's home directory from the user database; none when it has none.
std::optional<std::string> HomeDirectory();
// The running program's file as the system records it (links resolved).
std::optional<std::filesystem::path> RunningProgram();
void KeepFreedMemory();
uint64_t FreeMemoryKiB();

}  // namespace talvorn::os
