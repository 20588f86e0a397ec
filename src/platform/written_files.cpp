#include "platform/written_files.h"

#include "platform/os/os.h"

namespace talvorn {

IoDone HashingIo::Write(os::Handle fd, const void* data, size_t count) {
  const int64_t at = os::Position(fd);
  const IoDone put = below_.Write(fd, data, count);
  if (at < 0) in_order_ = false;
  Wrote(data, put.count, at < 0 ? 0 : static_cast<uint64_t>(at));
  return put;
}

IoDone HashingIo::WriteAt(os::Handle fd, const void* data, size_t count, uint64_t offset) {
  const IoDone put = below_.WriteAt(fd, data, count, offset);
  Wrote(data, put.count, offset);
  return put;
}

void HashingIo::Wrote(const void* data, size_t count, uint64_t offset) {
  // A failed write put nothing in the file: what is there is still what was hashed.
  if (count == 0) return;
  // Only bytes that follow the hashed ones extend the hash; a write anywhere else makes
  // the file unknown rather than wrongly known.
  if (offset != hasher_.bytes()) {
    in_order_ = false;
    return;
  }
  if (in_order_) hasher_.Add({static_cast<const uint8_t*>(data), count});
}

int HashingIo::Truncate(os::Handle fd, uint64_t size) {
  const int result = below_.Truncate(fd, size);
  if (result != 0 || size != hasher_.bytes()) {
    in_order_ = false;
  }
  return result;
}

int HashingIo::Close(os::Handle fd) {
  const int result = below_.Close(fd);
  if (open_ > 0 && --open_ == 0) owner_.Closed(*this);
  return result;
}

HashingIo& WrittenFiles::ForNewFile(std::string dos_name, OpenFileIo& below) {
  auto io = std::make_unique<HashingIo>(*this, std::move(dos_name), below);
  HashingIo& made = *io;
  pending_.emplace(&made, std::move(io));
  return made;
}

void WrittenFiles::Created(HashingIo& io, std::optional<Identity> id) {
  const auto found = pending_.find(&io);
  if (found == pending_.end()) return;
  std::unique_ptr<HashingIo> owned = std::move(found->second);
  pending_.erase(found);
  if (!id) return;
  owned->Opened();
  // An inode used again (a file of the run erased, a new one made) is the new file.
  by_identity_[*id] = std::move(owned);
}

HashingIo* WrittenFiles::Find(Identity id) {
  const auto found = by_identity_.find(id);
  return found == by_identity_.end() ? nullptr : found->second.get();
}

const HashingIo* WrittenFiles::Written(Identity id) const {
  const auto found = by_identity_.find(id);
  return found == by_identity_.end() ? nullptr : found->second.get();
}

std::vector<WrittenFiles::Fact> WrittenFiles::Facts() const {
  std::vector<Fact> facts;
  for (const auto& [id, io] : by_identity_) {
    if (const std::optional<ContentHash> hash = io->hash()) facts.push_back({io->dos_name(), io->size(), *hash});
  }
  return facts;
}

void WrittenFiles::Closed(HashingIo& io) noexcept {
  // A file whose write failed is recorded as it stands: what reached it is known.
  if (recorder_ == nullptr) return;
  recorder_->Written(io.dos_name(), io.size(), io.hash());
}

}  // namespace talvorn
