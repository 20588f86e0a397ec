/*
 * Flushes written files either at once or later as a batch. SyncFile picks the way; Add keeps the
 * handle from StartWriteBack with the path and `io`, which must live until the batch is flushed,
 * and FlushKept syncs and closes the files in the order they came. Flush and Drop end deferring
 * for good, since nothing sets active_ again.
 */
#include "platform/deferred_syncs.h"

#include "platform/failure.h"
#include "platform/os/os.h"

namespace talvorn {
namespace {

void SyncOrFail(os::Handle fd, const std::filesystem::path& path, OpenFileIo& io) {
  if (const int error = io.Sync(fd); error != 0) ThrowSystemFailure(error, FailureSite::kOther, path.string());
}

}  // namespace

DeferredSyncs::~DeferredSyncs() { Drop(); }

void DeferredSyncs::Add(os::Handle fd, const std::filesystem::path& path, OpenFileIo& io) {
  // Only a hint: whatever fails there, the flush at the commit reports.
  const os::Handle kept = active_ && files_.size() < kMaxKept ? os::StartWriteBack(fd) : os::kNoHandle;
  if (kept < 0) {
    SyncOrFail(fd, path, io);
    return;
  }
  files_.push_back({kept, path, &io});
}

void DeferredSyncs::SyncFile(os::Handle fd, const std::filesystem::path& path, DeferredSyncs* deferred, OpenFileIo& io) {
  if (deferred != nullptr && deferred->active()) {
    deferred->Add(fd, path, io);
  } else {
    SyncOrFail(fd, path, io);
  }
}

void DeferredSyncs::Flush() {
  active_ = false;
  FlushKept();
}

void DeferredSyncs::FlushKept() {
  // The member list is emptied before a sync can throw, so a later Drop cannot close the same
  // handle twice.
  std::vector<File> files = std::move(files_);
  files_.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    if (const int error = files[i].io->Sync(files[i].fd); error != 0) {
      // Starts at i because the file that failed is still open; those before it are closed
      // already.
      for (size_t j = i; j < files.size(); ++j) os::Close(files[j].fd);
      ThrowSystemFailure(error, FailureSite::kOther, files[i].path.string());
    }
    os::Close(files[i].fd);
  }
}

void DeferredSyncs::Drop() {
  active_ = false;
  // Closed as they were made, without `io`: that may be gone by now.
  for (const File& file : files_) os::Close(file.fd);
  files_.clear();
}

}  // namespace talvorn
