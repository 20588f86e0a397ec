#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/content_hash.h"
#include "platform/dos_files.h"

namespace talvorn {
namespace {

// Runs `work` over the indices [0, count), a share at a time: each share's work is
// system calls of its own, so on several processors shares go side by side. Signals stay
// with the program's own thread, which handles them: the helpers start with every signal
// blocked. Without a thread to be had, this thread does every share.
void ShareOut(size_t count, const std::function<void(size_t begin, size_t end)>& work) {
  constexpr size_t kWorthAThread = 512;
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t shares = 1 + std::min<size_t>({processors - 1, 3, count / kWorthAThread});
  const auto share_of = [&](size_t share) { work(count * share / shares, count * (share + 1) / shares); };
  std::vector<std::thread> helpers;
  helpers.reserve(shares - 1);
  os::WithAllSignalsHeld([&] {
    try {
      for (size_t share = 1; share < shares; ++share) helpers.emplace_back(share_of, share);
    } catch (const std::system_error&) {
    }
  });
  share_of(0);
  for (std::thread& helper : helpers) helper.join();
  for (size_t share = helpers.size() + 1; share < shares; ++share) share_of(share);
}

// Reads exactly `out.size()` bytes at `offset`; false on a short file or an error, the
// system's reason in `error` for an error.
bool ReadAt(os::Handle fd, std::span<uint8_t> out, uint64_t offset, int& error) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = os::ReadAt(fd, out.data() + done, out.size() - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The system's reason a call failed, where the caller asked for one.
void Say(int* error, int reason) {
  if (error != nullptr) *error = reason;
}

// A board file may be a link (the run moves the link, and finds it again by what it
// leads to); only a regular file is read, and nothing opened can block or become the
// terminal.
std::optional<DosFiles::FileFingerprint> FingerprintAt(os::Handle dir, const char* name, bool legacy = false,
                                                       int* error = nullptr) {
  constexpr size_t kPart = DosFiles::kFingerprintBytes;
  const os::Handle fd = os::OpenAt(dir, name, os::Open::kReadNoWait);
  if (fd < 0) {
    Say(error, errno);
    return std::nullopt;
  }
  int read_error = 0;
  std::optional<DosFiles::FileFingerprint> result;
  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!info) read_error = errno;
  if (info && info->kind == os::Kind::kFile) {
    DosFiles::FileFingerprint print;
    print.size = info->size;
    print.id = {info->device, info->inode};
    uint8_t bytes[2 * kPart];
    const size_t head = static_cast<size_t>(std::min<uint64_t>(print.size, kPart));
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(print.size - head, kPart));
    // A small file is its head and tail in one read.
    const bool whole = head + tail == print.size;
    if (whole ? ReadAt(fd, {bytes, head + tail}, 0, read_error)
              : ReadAt(fd, {bytes, head}, 0, read_error) &&
                    ReadAt(fd, {bytes + head, tail}, print.size - tail, read_error)) {
      print.content = legacy ? LegacyHashBytes({bytes, head + tail}, print.size)
                             : HashBytes({bytes, head + tail}, print.size);
      result = print;
    }
  }
  os::Close(fd);
  if (!result) Say(error, read_error);
  return result;
}

std::optional<ContentHash> FullContentAt(os::Handle dir, const char* name, int* error = nullptr) {
  const os::Handle fd = os::OpenAt(dir, name, os::Open::kReadNoWait);
  if (fd < 0) {
    Say(error, errno);
    return std::nullopt;
  }
  std::optional<ContentHash> result;
  int read_error = 0;
  const std::optional<os::FileInfo> info = os::InfoOf(fd);
  if (!info) read_error = errno;
  if (info && info->kind == os::Kind::kFile) {
    ContentHasher hasher;
    std::vector<uint8_t> chunk(256 * 1024);
    bool read_all = true;
    for (;;) {
      const ssize_t got = os::Read(fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        read_error = errno;
        read_all = false;
        break;
      }
      if (got == 0) break;
      hasher.Add({chunk.data(), static_cast<size_t>(got)});
    }
    if (read_all) result = hasher.Digest();
  }
  os::Close(fd);
  if (!result) Say(error, read_error);
  return result;
}

}  // namespace

void DosFiles::LearnAttributes(std::span<const std::string_view> dos_names) const {
  if (!held()) return;
  struct Asked {
    HeldDirectory::Entry* entry;
    os::Handle dir;
    std::optional<FileAttributes> learnt;
  };
  std::vector<Asked> asked;
  asked.reserve(dos_names.size());
  for (const std::string_view dos_name : dos_names) {
    const std::optional<Location> location = LocateAnew(dos_name);
    if (!location || location->entry == nullptr || location->entry->second.attributes) continue;
    asked.push_back({location->entry, location->dir->fd(), std::nullopt});
  }
  // A name may come more than once (a file renamed, then its name given to another).
  std::sort(asked.begin(), asked.end(), [](const Asked& x, const Asked& y) { return x.entry < y.entry; });
  asked.erase(std::unique(asked.begin(), asked.end(), [](const Asked& x, const Asked& y) { return x.entry == y.entry; }),
              asked.end());
  ShareOut(asked.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      asked[i].learnt = os::InfoAt(asked[i].dir, asked[i].entry->first.c_str(), os::Follow::kLinks);
    }
  });
  for (const Asked& one : asked) {
    if (one.learnt) one.entry->second.attributes = one.learnt;
  }
}

std::optional<DosFiles::FileFingerprint> DosFiles::FingerprintOf(std::string_view dos_name, bool legacy,
                                                                 int* error) const {
  Say(error, 0);
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location || (location->dir != nullptr && location->entry == nullptr)) return std::nullopt;
  return FingerprintAt(location->dir_handle(), location->name.c_str(), legacy, error);
}

std::optional<ContentHash> DosFiles::FullContentOf(std::string_view dos_name, int* error) const {
  Say(error, 0);
  const std::optional<Location> location = dos_name.empty() ? std::nullopt : Locate(dos_name);
  if (!location || (location->dir != nullptr && location->entry == nullptr)) return std::nullopt;
  return FullContentAt(location->dir_handle(), location->name.c_str(), error);
}

std::vector<std::optional<DosFiles::FileFingerprint>> DosFiles::FingerprintsOf(
    std::span<const std::string_view> dos_names) const {
  struct Asked {
    os::Handle dir = os::kNoDirectory;
    std::string name;
    bool there = false;
  };
  std::vector<Asked> asked(dos_names.size());
  for (size_t i = 0; i < dos_names.size(); ++i) {
    const std::optional<Location> location = dos_names[i].empty() ? std::nullopt : Locate(dos_names[i]);
    if (!location || (location->dir != nullptr && location->entry == nullptr)) continue;
    asked[i] = {location->dir_handle(), location->name, true};
  }
  std::vector<std::optional<FileFingerprint>> prints(dos_names.size());
  ShareOut(asked.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (asked[i].there) prints[i] = FingerprintAt(asked[i].dir, asked[i].name.c_str());
    }
  });
  return prints;
}

}  // namespace talvorn
