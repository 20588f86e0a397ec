#include "model/plan.h"

#include <algorithm>

namespace talvorn {

std::string_view FileUseName(FileUse use) {
  switch (use) {
    case FileUse::kRead:
      return "read";
    case FileUse::kOpen:
      return "open";
    case FileUse::kCreate:
      return "create";
    case FileUse::kAppend:
      return "append";
    case FileUse::kRenameFrom:
      return "rename from";
    case FileUse::kRenameTo:
      return "rename to";
    case FileUse::kErase:
      return "erase";
    case FileUse::kMoveAside:
      return "move aside";
    case FileUse::kDirectory:
      return "directory";
  }
  return "?";
}

Plan::Plan(const ConferenceList& conferences, const Settings& settings, uint16_t old_count)
    : conferences_(conferences),
      settings_(settings),
      renumbering_(conferences),
      old_count_(old_count),
      any_deleted_(std::any_of(conferences.begin(), conferences.end(),
                               [](const ConferenceEntry& entry) { return entry.Deleted; })) {}

PlannedFile& Plan::Add(const char* step, FileUse use, std::string name, std::string reported, uint64_t bytes,
                       std::string temporary_for) {
  PlannedFile& file = files.emplace_back();
  file.step = step;
  file.use = use;
  if (!reported.empty() && reported != name) file.reported = &reported_names_.emplace_back(std::move(reported));
  file.name = std::move(name);
  file.bytes = bytes;
  file.temporary_for = std::move(temporary_for);
  return file;
}

void Plan::AddReplacement(const char* step, const std::string& source, const std::string& source_reported,
                          const std::string& backup, const std::string& temporary,
                          const std::string& temporary_reported) {
  Add(step, FileUse::kMoveAside, backup);
  Add(step, FileUse::kRenameFrom, source, source_reported);
  Add(step, FileUse::kRenameTo, backup);
  Add(step, FileUse::kRenameFrom, temporary, temporary_reported);
  Add(step, FileUse::kRenameTo, source, source_reported);
}

std::vector<const PlannedFile*> Plan::FilesOf(std::string_view step) const {
  std::vector<const PlannedFile*> found;
  for (const PlannedFile& file : files) {
    if (file.step == step) found.push_back(&file);
  }
  return found;
}

std::optional<std::filesystem::path> Plan::HostPath(const PlannedFile& file) const {
  if (file.host_directory >= host_directories_.size()) return std::nullopt;
  return host_directories_[file.host_directory] / file.host_name;
}

void Plan::SetHostPath(PlannedFile& file, const std::string& directory, std::string name) {
  // Names come a directory at a time: the last one is asked first.
  if (last_host_directory_ >= host_directories_.size() ||
      host_directories_[last_host_directory_].native() != directory) {
    const auto [known, added] =
        host_directory_index_.try_emplace(directory, static_cast<uint32_t>(host_directories_.size()));
    if (added) host_directories_.emplace_back(directory);
    last_host_directory_ = known->second;
  }
  file.host_directory = last_host_directory_;
  file.host_name = std::move(name);
}

}  // namespace talvorn
