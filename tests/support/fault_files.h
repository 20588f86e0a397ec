#pragma once
// A board under test conditions: a DosFiles that records what the program does to the
// board's files and lets a test step in before any operation (make it fail, change the
// board under the program, fill the disk), a console that lets a test act on a key, and
// snapshots of a whole board to compare before and after.
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "sample_board.h"
#include "support/power_cut_io.h"
#include "screen/scripted_console.h"
#include "support/test_support.h"

namespace talvorn::testing {

class FaultFiles : public DosFiles {
 public:
  FaultFiles() { UseFileIo(power_cut); }
  enum class Op {
    kOpenRecords,
    kCreateRecords,
    kOpenText,
    kCreateText,
    kAppendText,
    kErase,
    kEraseOrFail,
    kRename,
    kSyncDirectory,
  };
  struct Call {
    Op op;
    std::string name;
    std::string to;  // the new name of a rename
  };

  // Called before each operation; it may throw (the operation fails as the system would
  // make it fail) or change the board.
  std::function<void(const Call&)> before;
  // While set, every operation is kept in `calls`.
  bool recording = false;
  std::vector<Call> calls;
  // Replaces the free space of every drive.
  std::optional<int64_t> free_space;
  // Replaces the figures of every file system (each keeps its own device).
  std::optional<FileSystemSpace> space;
  // What the open files read, write and flush through: it can lose what was not flushed.
  PowerCutIo power_cut;

  std::optional<RecordFile> OpenRecords(std::string_view name, size_t record_size) override {
    Note({Op::kOpenRecords, std::string(name), {}});
    return DosFiles::OpenRecords(name, record_size);
  }
  std::optional<RecordFile> CreateRecords(std::string_view name, size_t record_size) override {
    Note({Op::kCreateRecords, std::string(name), {}});
    return DosFiles::CreateRecords(name, record_size);
  }
  std::optional<TextReader> OpenText(std::string_view name) override {
    Note({Op::kOpenText, std::string(name), {}});
    return DosFiles::OpenText(name);
  }
  std::optional<TextWriter> CreateText(std::string_view name) override {
    Note({Op::kCreateText, std::string(name), {}});
    return DosFiles::CreateText(name);
  }
  std::optional<TextWriter> AppendText(std::string_view name) override {
    Note({Op::kAppendText, std::string(name), {}});
    return DosFiles::AppendText(name);
  }
  bool Erase(std::string_view name) override {
    Note({Op::kErase, std::string(name), {}});
    return DosFiles::Erase(name);
  }
  void EraseOrFail(std::string_view name) override {
    Note({Op::kEraseOrFail, std::string(name), {}});
    DosFiles::EraseOrFail(name);
  }
  void Rename(std::string_view from, std::string_view to) override {
    Note({Op::kRename, std::string(from), std::string(to)});
    DosFiles::Rename(from, to);
  }
  void RenameKeepingCase(std::string_view from, std::string_view to) override {
    Note({Op::kRename, std::string(from), std::string(to)});
    DosFiles::RenameKeepingCase(from, to);
  }
  void FlushDirectoryOf(std::string_view name) override {
    Note({Op::kSyncDirectory, std::string(name), {}});
    DosFiles::FlushDirectoryOf(name);
  }
  int64_t FreeSpace(std::string_view dir) const override {
    return free_space ? *free_space : DosFiles::FreeSpace(dir);
  }
  std::optional<FileSystemSpace> SpaceOf(const std::filesystem::path& host_directory) const override {
    std::optional<FileSystemSpace> real = DosFiles::SpaceOf(host_directory);
    if (real && space) {
      const dev_t device = real->device;
      *real = *space;
      real->device = device;
    }
    return real;
  }

 private:
  void Note(const Call& call) {
    if (recording) calls.push_back(call);
    if (before) before(call);
  }
};

// True when `name` ends with `tail`, letter case aside (DOS names).
inline bool NameEndsWith(std::string_view name, std::string_view tail) {
  return name.size() >= tail.size() && UpperCaseCp437(name.substr(name.size() - tail.size())) == UpperCaseCp437(tail);
}

// A scripted console that tells the test each key it hands to the program.
class KeyHookConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  std::function<void(KeyWord)> on_key;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override {
    std::optional<KeyWord> key = ScriptedConsole::ReadKey(buffer);
    if (key && on_key) on_key(*key);
    return key;
  }
};

// A whole run in-process on a board whose drive C: is `drive_c`, through FaultFiles.
struct FaultRun {
  explicit FaultRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys = {})
      : console(std::move(keys)), screen(console), state(screen, files) {
    WireTestState(state, drive_c);
  }
  FaultFiles files;
  KeyHookConsole console;
  Screen screen;
  ListState state;
};

// Every file under `root` with its bytes, by path relative to `root`.
using BoardFiles = std::map<std::string, std::vector<uint8_t>>;
// Talvorn's own bookkeeping on the board (its lock) is no file of the board's.
inline bool IsRunBookkeeping(const std::filesystem::path& path) {
  for (const auto& component : path) {
    // The lock, and a run's journal and undo data (TALVORN.JNA, TALVORN.UNA ...).
    const std::string upper = UpperCaseCp437(component.string());
    if (upper == "TALVORN.LCK" || (upper.size() == 11 && (upper.starts_with("TALVORN.JN") || upper.starts_with("TALVORN.UN")))) {
      return true;
    }
  }
  return false;
}

inline BoardFiles SnapshotBoard(const std::filesystem::path& root) {
  BoardFiles files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file() || IsRunBookkeeping(entry.path())) continue;
    files[std::filesystem::relative(entry.path(), root).string()] = sample::ReadBytes(entry.path());
  }
  return files;
}

// The board's files alone: Talvorn's own files aside too (TALVORN.CFG names the board's
// own directory, which differs from board to board; the log and the error file grow).
inline BoardFiles SnapshotBoardOnly(const std::filesystem::path& root) {
  BoardFiles files = SnapshotBoard(root);
  std::erase_if(files, [](const auto& entry) {
    const std::string upper = UpperCaseCp437(std::filesystem::path(entry.first).filename().string());
    return upper == "TALVORN.LOG" || upper == "TALVORN.ERR" || upper == "TALVORN.CFG";
  });
  return files;
}

// Names that differ between two snapshots (changed, added or gone).
inline std::vector<std::string> ChangedFiles(const BoardFiles& before, const BoardFiles& after) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end() || found->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) changed.push_back(name);
  }
  return changed;
}

// The process's file-size limit stands in for a full disk: a write past `bytes` fails
// (EFBIG) as a write to a full disk fails (ENOSPC). Undone when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved_action_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  struct sigaction saved_action_ {};
};

}  // namespace talvorn::testing
