// Whether a host path stays within the mapped drives once symbolic links are followed.
#include <system_error>

#include "platform/dos_path.h"
#include "platform/host_text.h"
#include "platform/os/os.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// As the kernel allows: a longer chain of links is a loop.
constexpr int kMaxLinks = 40;

// Absolute and without "." or "..", and without a trailing separator; no link followed.
fs::path Spelled(const fs::path& path) {
  fs::path result = path;
  if (result.is_relative()) {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    if (!error) result = cwd / result;
  }
  result = result.lexically_normal();
  if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
  return result;
}

bool Within(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (const fs::path& component : dir) {
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

bool WithinAny(const fs::path& path, const std::vector<fs::path>& dirs) {
  for (const fs::path& dir : dirs) {
    if (Within(path, dir)) return true;
  }
  return false;
}

}  // namespace

std::string_view Containment::Why() const {
  switch (kind) {
    case Kind::kInside:
      break;
    case Kind::kOutsideDrives:
      return "outside the mapped drives";
    case Kind::kLinkOutside:
      return "a link leading outside";
  }
  return {};
}

ContainmentCheck::ContainmentCheck(const DriveMap& drives) {
  for (const fs::path& dir : drives.HostDirs()) {
#ifdef _WIN32
    // A drive's root is no link; a letter that names no drive, or one whose network share
    // has gone, is not waited for.
    if (dir.has_root_name() && dir == dir.root_path()) {
      spelled_drives_.push_back(dir);
      real_drives_.push_back(dir);
      continue;
    }
#endif
    const fs::path spelled = Spelled(dir.empty() ? fs::path(".") : dir);
    spelled_drives_.push_back(spelled);
    if (const auto real = RealPath(spelled, kMaxLinks)) real_drives_.push_back(*real);
  }
}

// Where `path` leads: each existing part with its links resolved, a missing rest as
// spelled below it. None for a loop of links.
std::optional<fs::path> ContainmentCheck::RealPath(const fs::path& path, int links_left) {
  const fs::path spelled = Spelled(path);
  if (std::optional<fs::path> resolved = os::RealPath(spelled)) return resolved;
  if (const std::optional<os::FileInfo> info = os::InfoOfPath(spelled, os::Follow::kNoLink)) {
    if (info->kind != os::Kind::kLink || links_left == 0) return std::nullopt;
    std::error_code error;
    fs::path target = fs::read_symlink(spelled, error);
    if (error) return std::nullopt;
    if (target.is_relative()) {
      // ".." in the target climbs from where the link really lies, not from its spelling.
      const std::optional<fs::path> dir = RealPath(spelled.parent_path(), links_left);
      if (!dir) return std::nullopt;
      target = *dir / target;
    }
    return RealPath(target, links_left - 1);
  }
  if (spelled == spelled.root_path()) return spelled;
  std::optional<fs::path> dir = RealPath(spelled.parent_path(), links_left);
  if (!dir) return std::nullopt;
  return *dir / spelled.filename();
}

std::optional<fs::path> ContainmentCheck::RealDirectory(const fs::path& dir) {
  const auto known = real_directories_.find(dir);
  if (known != real_directories_.end()) return known->second;
  std::optional<fs::path> real = RealPath(dir, kMaxLinks);
  real_directories_.emplace(dir, real);
  return real;
}

std::optional<fs::path> ContainmentCheck::LeadsTo(const fs::path& host_path) {
  const fs::path spelled = Spelled(host_path);
  const auto is_link = [&] {
    const std::optional<os::FileInfo> info = os::InfoOfPath(spelled, os::Follow::kNoLink);
    return info && info->kind == os::Kind::kLink;
  };
  if (spelled == spelled.root_path() || is_link()) {
    return RealPath(spelled, kMaxLinks);
  }
  // Not a link itself: where its directory leads, names of one directory asking once.
  std::optional<fs::path> real = RealDirectory(spelled.parent_path());
  if (real) *real /= spelled.filename();
  return real;
}

Containment ContainmentCheck::Check(const fs::path& host_path) {
  return Judge(Spelled(host_path), LeadsTo(host_path));
}

Containment ContainmentCheck::CheckNonLinkIn(const fs::path& host_directory) {
  // Names come a directory at a time: the last one is asked first.
  if (last_non_link_in_ != non_links_in_.end() && last_non_link_in_->first == HostText(host_directory)) {
    return last_non_link_in_->second;
  }
  const auto known = non_links_in_.find(HostText(host_directory));
  if (known != non_links_in_.end()) {
    last_non_link_in_ = known;
    return known->second;
  }
  // Any name stands for them all: only the directory's own way is looked at.
  const fs::path spelled = Spelled(host_directory / "N");
  std::optional<fs::path> real = RealDirectory(spelled.parent_path());
  if (real) *real /= spelled.filename();
  const Containment result = Judge(spelled, real);
  last_non_link_in_ = non_links_in_.emplace(HostText(host_directory), result).first;
  return result;
}

Containment ContainmentCheck::Judge(const fs::path& spelled, const std::optional<fs::path>& real) const {
  if (real && WithinAny(*real, real_drives_)) return {Containment::Kind::kInside};
  if (WithinAny(spelled, spelled_drives_) || WithinAny(spelled, real_drives_)) {
    return {Containment::Kind::kLinkOutside};
  }
  return {Containment::Kind::kOutsideDrives};
}

Containment ContainmentOf(const DriveMap& drives, const fs::path& host_path) {
  return ContainmentCheck(drives).Check(host_path);
}

}  // namespace talvorn
