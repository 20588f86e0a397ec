/*
 * Collects the names a run will use, in the order they are added, and keeps the text that the
 * entries point to. Add copies its texts through Keep and hands the copies to AddKept, which
 * appends the entry; AddReplacement makes a fixed series of such calls. Host directories are
 * stored once and entries refer to them by index, written by SetHostPath and resolved by HostPath.
 */
#include "model/plan.h"

#include <algorithm>
#include <cstring>

#include "model/processing_step.h"
#include "platform/host_text.h"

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

std::string_view Plan::Keep(std::string_view text) {
  // Before the first block text_next_ is null, so empty text must not reach the copy.
  if (text.empty()) return {};
  // A block is never grown, since that would move text that views already point to. With 65,000
  // bytes used, a text of 1,000 starts a new block of 65,536 and the last 536 stay unused; a text
  // above 64 KB gets a block of its own size.
  if (text.size() > text_left_) {
    constexpr size_t kBlockBytes = 64 * 1024;
    const size_t size = std::max(kBlockBytes, text.size());
    text_blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    text_next_ = text_blocks_.back().get();
    text_left_ = size;
  }
  char* const kept = text_next_;
  std::memcpy(kept, text.data(), text.size());
  text_next_ += text.size();
  text_left_ -= text.size();
  return {kept, text.size()};
}

PlannedFile& Plan::Add(const ProcessingStep& step, FileUse use, std::string_view name, std::string_view reported,
                       uint64_t bytes, std::string_view temporary_for) {
  PlannedFile& file = AddKept(step, use, Keep(name), Keep(temporary_for));
  if (!reported.empty() && reported != name) file.reported = Keep(reported);
  file.bytes = bytes;
  return file;
}

PlannedFile& Plan::AddKept(const ProcessingStep& step, FileUse use, std::string_view kept_name,
                           std::string_view kept_temporary_for) {
  // The returned reference holds only until the next entry is added, because the vector may
  // reallocate. The texts lie outside it and stay put.
  PlannedFile& file = files.emplace_back();
  file.step = &step;
  file.use = use;
  file.name = kept_name;
  file.temporary_for = kept_temporary_for;
  return file;
}

void Plan::AddReplacement(const ProcessingStep& step, const std::string& source, const std::string& source_reported,
                          const std::string& backup, const std::string& temporary,
                          const std::string& temporary_reported) {
  // Order matters: the backup name is freed first, and the source leaves its name before the
  // temporary file takes it. Each kRenameFrom must be followed directly by its kRenameTo, as
  // FollowPlan reads the two as a pair.
  Add(step, FileUse::kMoveAside, backup);
  Add(step, FileUse::kRenameFrom, source, source_reported);
  Add(step, FileUse::kRenameTo, backup);
  Add(step, FileUse::kRenameFrom, temporary, temporary_reported);
  Add(step, FileUse::kRenameTo, source, source_reported);
}

// The pointers lead into files, so they are good only until an entry is added.
std::vector<const PlannedFile*> Plan::Leftovers() const {
  std::vector<const PlannedFile*> found;
  for (const PlannedFile& file : files) {
    if (file.step == nullptr) found.push_back(&file);
  }
  return found;
}

std::optional<std::filesystem::path> Plan::HostPath(const PlannedFile& file) const {
  // An entry never given a host path holds kNoHost, the largest uint32_t, and so fails this test.
  if (file.host_directory >= host_directories_.size()) return std::nullopt;
  return host_directories_[file.host_directory] / file.host_name;
}

// file.name must be set first, because the host name may share its bytes: A.DAT is a view into the
// end of C:\WC\A.DAT, while a.dat differs and is copied.
void Plan::SetHostPath(PlannedFile& file, std::string_view directory, std::string_view name) {
  // Names come a directory at a time: the last one is asked first.
  if (last_host_directory_ >= host_directories_.size() ||
      HostText(host_directories_[last_host_directory_]) != directory) {
    if (const auto known = host_directory_index_.find(directory); known != host_directory_index_.end()) {
      last_host_directory_ = known->second;
    } else {
      last_host_directory_ = static_cast<uint32_t>(host_directories_.size());
      [[maybe_unused]] const std::filesystem::path& kept = host_directories_.emplace_back(directory);
#ifdef _WIN32
      // Wide there: the key is the narrow spelling, kept.
      host_directory_index_.emplace(Keep(directory), last_host_directory_);
#else
      // The key views the stored path's own text, not the caller's directory, which need not
      // outlive the call.
      host_directory_index_.emplace(kept.native(), last_host_directory_);
#endif
    }
  }
  file.host_directory = last_host_directory_;
  // Mostly spelled as the step spelled the name's end: then those bytes serve.
  file.host_name = file.name.ends_with(name) ? file.name.substr(file.name.size() - name.size()) : Keep(name);
}

}  // namespace talvorn
