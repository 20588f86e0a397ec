/*
 * Opens and lists each directory once, then answers name lookups from memory. Remember keys
 * directories by device and inode and hands out a pointer that by_identity_ goes on owning. Find
 * reads two indexes: the exact names, and the upper-case forms of names that are not upper case.
 * Added and Removed must keep both in step.
 */
#include "platform/held_directories.h"

#include "platform/dos_path.h"

namespace talvorn {

std::unique_ptr<HeldDirectory> HeldDirectory::Open(const std::filesystem::path& host_dir) {
  const os::Handle fd = os::OpenDirectory(host_dir);
  if (fd < 0) return nullptr;
  // The path without a trailing separator, so that joining a name gives one separator.
  std::filesystem::path path = host_dir;
  // "/bbs/" becomes "/bbs"; the root "/" has no relative path and stays as it is.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  // From here the object owns the descriptor, so a failed List closes it through the destructor.
  std::unique_ptr<HeldDirectory> held(new HeldDirectory(fd, std::move(path)));
  if (!held->List()) return nullptr;
  return held;
}

HeldDirectory::~HeldDirectory() { os::Close(fd_); }

bool HeldDirectory::List() {
  return os::ListDirectory(fd_, [this](std::string_view name, os::Kind kind) {
    Added(std::string(name), {kind, std::nullopt});
  });
}

HeldDirectory::Entry* HeldDirectory::Find(std::string_view component) {
  if (const auto exact = entries_.find(component); exact != entries_.end()) return &*exact;
  const std::string upper = UpperCaseCp437(component);
  if (upper != component) {
    if (const auto upper_case = entries_.find(upper); upper_case != entries_.end()) return &*upper_case;
  }
  if (other_spellings_.empty()) return nullptr;
  const auto spellings = other_spellings_.find(upper);
  if (spellings == other_spellings_.end() || spellings->second.empty()) return nullptr;
  // With "ReadMe.txt" and "readMe.txt" present, "README.TXT" finds the former, as "R" sorts before
  // "r".
  const auto first = entries_.find(*spellings->second.begin());
  return first != entries_.end() ? &*first : nullptr;
}

void HeldDirectory::Added(const std::string& name, EntryFacts facts) {
  // Facts that say nothing must not wipe what was learnt of an existing entry.
  const bool known = facts.type != os::Kind::kUnknown || facts.attributes;
  const auto [entry, added] = entries_.try_emplace(name, facts);
  // A file made over an existing one is the same file.
  if (!added && known) entry->second = facts;
  if (std::string upper = UpperCaseCp437(name); upper != name) other_spellings_[std::move(upper)].insert(name);
}

EntryFacts HeldDirectory::Removed(const std::string& name) {
  const auto entry = entries_.find(name);
  if (entry == entries_.end()) return {};
  EntryFacts facts = entry->second;
  entries_.erase(entry);
  if (std::string upper = UpperCaseCp437(name); upper != name) {
    const auto spellings = other_spellings_.find(upper);
    if (spellings != other_spellings_.end()) {
      spellings->second.erase(name);
      // Dropping the emptied set lets Find return early again once no mixed-case names remain.
      if (spellings->second.empty()) other_spellings_.erase(spellings);
    }
  }
  return facts;
}

HeldDirectory* HeldDirectories::Remember(std::string dos_dir, const std::filesystem::path& host_dir) {
  const std::optional<os::FileInfo> info = os::InfoOfPath(host_dir, os::Follow::kLinks);
  if (!info || info->kind != os::Kind::kDirectory) return nullptr;
  // A failed Open leaves this slot null, so a later call tries again.
  auto& held = by_identity_[{info->device, info->inode}];
  if (!held) held = HeldDirectory::Open(host_dir);
  if (!held) return nullptr;
  // Adding may rehash, which ends every iterator.
  last_ = by_spelling_.emplace(std::move(dos_dir), held.get()).first;
  return held.get();
}

}  // namespace talvorn
