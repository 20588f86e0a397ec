#pragma once
// Flushes a run puts off until its commit. Under a run's journal nothing the steps write
// counts before the commit: a run cut short is put back from the journal, whatever of
// its new files reached the disk. So a step need not wait for the disk when it flushes a
// new file: the flush only starts the file's write-back, and the disk writes it while the
// next steps go on. The commit then waits for all of it at once, before the line that
// says the run is complete.
#include <filesystem>
#include <vector>

#include "platform/open_file_io.h"

namespace talvorn {

class DeferredSyncs {
 public:
  DeferredSyncs() = default;
  ~DeferredSyncs();  // lets go of what it holds, unflushed
  DeferredSyncs(const DeferredSyncs&) = delete;
  DeferredSyncs& operator=(const DeferredSyncs&) = delete;

  // False once flushed or given up: a flush then happens at once again.
  bool active() const { return active_; }

  // Starts the write-back of the file open as `fd` and keeps the file for Flush, which
  // flushes it through `io`. Flushes at once when it cannot keep it; a failure then
  // throws, naming `path`.
  void Add(os::Handle fd, const std::filesystem::path& path, OpenFileIo& io);

  // Waits until every kept file is on the disk (fsync) and ends deferring; a failure
  // throws, naming the file.
  void Flush();
  // Waits until every file kept so far is on the disk, and goes on deferring.
  void FlushKept();
  // Ends deferring without flushing: the run is being put back.
  void Drop();

  // A writer's flush: kept by `deferred` while it defers, else at once (fsync); a failure
  // throws, naming `path`.
  static void SyncFile(os::Handle fd, const std::filesystem::path& path, DeferredSyncs* deferred, OpenFileIo& io);

 private:
  struct File {
    os::Handle fd;
    std::filesystem::path path;
    OpenFileIo* io;
  };
  // Descriptors are kept open until the commit; a run rewrites a few dozen files at
  // most, but the count stays far from the process's limit whatever the board.
  static constexpr size_t kMaxKept = 64;
  std::vector<File> files_;
  bool active_ = true;
};

}  // namespace talvorn
