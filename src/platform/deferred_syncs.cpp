#include "platform/deferred_syncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace talvorn {
namespace {

void SyncOrFail(int fd, const std::filesystem::path& path, OpenFileIo& io) {
  if (io.Sync(fd) != 0) ThrowSystemFailure(errno, FailureSite::kOther, path.string());
}

}  // namespace

DeferredSyncs::~DeferredSyncs() { Drop(); }

void DeferredSyncs::Add(int fd, const std::filesystem::path& path, OpenFileIo& io) {
  const int kept = active_ && files_.size() < kMaxKept ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (kept < 0) {
    SyncOrFail(fd, path, io);
    return;
  }
  // Only a hint: whatever fails here, the fsync at the commit reports.
  ::sync_file_range(kept, 0, 0, SYNC_FILE_RANGE_WRITE);
  files_.push_back({kept, path, &io});
}

void DeferredSyncs::SyncFile(int fd, const std::filesystem::path& path, DeferredSyncs* deferred, OpenFileIo& io) {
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
  std::vector<File> files = std::move(files_);
  files_.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].io->Sync(files[i].fd) != 0) {
      const int error = errno;
      for (size_t j = i; j < files.size(); ++j) ::close(files[j].fd);
      ThrowSystemFailure(error, FailureSite::kOther, files[i].path.string());
    }
    ::close(files[i].fd);
  }
}

void DeferredSyncs::Drop() {
  active_ = false;
  // Closed as they were made, without `io`: that may be gone by now.
  for (const File& file : files_) ::close(file.fd);
  files_.clear();
}

}  // namespace talvorn
