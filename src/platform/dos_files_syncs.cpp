/*
 * Records which files are written and decides when a changed directory reaches the disk. While
 * syncs are deferred, SyncDirectoryOf only notes the directory; FlushDeferredSyncs or
 * DropDeferredSyncs then ends the deferral, the first flushing what was noted, the second
 * forgetting it.
 */
#include <cerrno>

#include "platform/dos_files.h"
#include "platform/failure.h"

namespace talvorn {

namespace fs = std::filesystem;

void DosFiles::RecordWrites(WriteRecorder& recorder) {
  StopRecordingWrites();
  written_files_ = std::make_unique<WrittenFiles>(recorder);
}

void DosFiles::StopRecordingWrites() {
  if (!written_files_) return;
  written_files_->Detach();
  ended_recordings_.push_back(std::move(written_files_));
}

// The file is looked up by device and inode, links followed, so another spelling of its name finds
// the same recording.
const HashingIo* DosFiles::WrittenFileAt(std::string_view dos_name) const {
  if (!written_files_) return nullptr;
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location) return nullptr;
  const std::optional<FileAttributes> attributes = AttributesOf(*location);
  if (!attributes) return nullptr;
  return written_files_->Written({attributes->device, attributes->inode});
}

void DosFiles::SyncDirectoryOf(std::string_view dos_name) {
  if (deferred_) {
    deferred_directories_.try_emplace(UpperCaseCp437(SplitDosName(dos_name).directory), dos_name);
    return;
  }
  FlushDirectoryOf(dos_name);
}

void DosFiles::DeferSyncs() {
  if (!deferred_) deferred_ = std::make_shared<DeferredSyncs>();
}

void DosFiles::FlushDeferredSyncs() {
  if (!deferred_) return;
  // Taken out before any flush, so that a failure thrown below leaves no deferral behind.
  const std::shared_ptr<DeferredSyncs> deferred = std::move(deferred_);
  const std::map<std::string, std::string> directories = std::move(deferred_directories_);
  deferred_directories_.clear();
  // A file's data before the names that lead to it; a directory's entries before its
  // parent's, so that a file moved into a directory of the run's (put aside) is never
  // gone from its old place before it is in its new one.
  deferred->Flush();
  // A parent's key is a prefix of its child's and sorts before it (C:\A\, then C:\A\B\), so
  // walking backwards meets the child first.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) FlushDirectoryOf(it->second);
}

void DosFiles::DropDeferredSyncs() {
  if (deferred_) deferred_->Drop();
  deferred_.reset();
  deferred_directories_.clear();
}

void DosFiles::FlushDirectoryOf(std::string_view dos_name) {
  if (const auto location = Locate(dos_name); location && location->dir != nullptr) {
    if (const int error = os::FlushDirectory(location->dir->fd()); error != 0) {
      ThrowSystemFailure(error, FailureSite::kOther, location->dir->host_path().string());
    }
    return;
  }
  const auto path = ResolveAnew(dos_name);
  if (!path) return;
  fs::path dir = path->parent_path();
  // After a trailing separator the first parent_path only drops the empty last part: /a/b/ gives
  // /a/b, and the directory holding it is /a.
  if (!path->has_filename()) dir = dir.parent_path();
  if (dir.empty()) dir = ".";
  if (const int error = os::FlushDirectoryAt(dir); error != 0) {
    ThrowSystemFailure(error, FailureSite::kOther, dir.string());
  }
}

}  // namespace talvorn
