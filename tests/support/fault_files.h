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
#include "support/board_snapshot.h"
#include "support/test_support.h"
#include "support/watched_files.h"

namespace talvorn::testing {

// What WatchedFiles sees and does, with figures of free space fed, and the open files'
// reads, writes and flushes through PowerCutIo.
class FaultFiles : public WatchedFiles {
 public:
  FaultFiles() { UseFileIo(power_cut); }

  // Replaces the free space of every drive.
  std::optional<int64_t> free_space;
  // Replaces the figures of every file system (each keeps its own device).
  std::optional<FileSystemSpace> space;
  // What the open files read, write and flush through: it can lose what was not flushed.
  PowerCutIo power_cut;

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
