#include "run/list_collisions.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/own_file_names.h"
#include "model/processing_step.h"
#include "platform/dos_path.h"
#include "platform/host_text.h"
#include "platform/system.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using FileIdentity = DosFiles::FileIdentity;

// The files a run uses, found by identity where they exist (a hard link too) and by
// where they lead with links followed in any case (a name not made yet).
class KnownFiles {
 public:
  struct File {
    std::string name;    // as reported
    std::string what;    // how a refusal describes it
    const ProcessingStep* step = nullptr;
    bool temporary = false;  // a name that only lives during its own step
  };

  explicit KnownFiles(const DosFiles& files) : files_(files) {}

  void Add(std::string_view name, File file) {
    const size_t index = known_.size();
    known_.push_back(std::move(file));
    if (const auto identity = files_.IdentityOf(name)) by_identity_.try_emplace(*identity, index);
    if (const auto place = files_.LeadsTo(name)) by_place_.try_emplace(HostText(*place), index);
  }

  // The first known file `name` is, if any.
  const File* Find(std::string_view name) const {
    if (const auto identity = files_.IdentityOf(name)) {
      if (const auto found = by_identity_.find(*identity); found != by_identity_.end()) return &known_[found->second];
    }
    if (const auto place = files_.LeadsTo(name)) {
      if (const auto found = by_place_.find(HostText(*place)); found != by_place_.end()) return &known_[found->second];
    }
    return nullptr;
  }

 private:
  const DosFiles& files_;
  std::vector<File> known_;
  std::map<FileIdentity, size_t> by_identity_;
  std::unordered_map<std::string, size_t> by_place_;
};

}  // namespace

std::optional<RunProblem> FindListCollision(DosFiles& files, const Plan& plan, const std::vector<std::string>& own_files) {
  if (!plan.area_files && !plan.tnet_files) return std::nullopt;
  const Settings& settings = plan.settings();

  KnownFiles used(files);
  for (const PlannedFile& file : plan.files) {
    if (file.listed || file.use == FileUse::kDirectory || file.name.empty()) continue;
    used.Add(file.name, {std::string(file.ReportedName()), "which the run also uses", nullptr,
                         file.use == FileUse::kCreate && !file.temporary_for.empty()});
  }
  for (const std::string& own : own_files) {
    if (!own.empty()) used.Add(own, {own, "Talvorn's own file", nullptr, false});
  }
  const std::optional<fs::path> wildcat = files.LeadsTo(settings.WildCatDir);

  // Each listed file is planned as read, its temporary file created, then the four
  // renames of its replacement: the source, the temporary file and the backup are its
  // names.
  KnownFiles listed(files);
  const PlannedFile* entry = nullptr;
  for (const PlannedFile& file : plan.files) {
    if (!file.listed) continue;
    if (file.use == FileUse::kRead) entry = &file;
    if (entry == nullptr) continue;
    const bool backup = file.use == FileUse::kRenameTo && file.temporary_for.empty() && file.name != entry->name;
    if (file.use != FileUse::kRead && file.use != FileUse::kCreate && !backup) continue;

    const ProcessingStep* step = file.step;
    const std::string list(step != nullptr ? step->ListOfFiles(settings) : std::string_view());
    const std::string refused = "Cannot update " + std::string(entry->ReportedName()) + " (listed in " + list + "): ";
    const std::string role = &file == entry ? "it is "
                             : backup       ? "its backup name " + std::string(file.ReportedName()) + " is "
                                            : "its temporary name " + std::string(file.ReportedName()) + " is ";
    // Two temporary files of one name are never there at once: each step renames its own
    // away before the next begins.
    const bool temporary = file.use == FileUse::kCreate;
    if (const KnownFiles::File* other = used.Find(file.name); other != nullptr && !(temporary && other->temporary)) {
      return RunProblem{refused + role + other->name + ", " + other->what, {}};
    }
    const std::optional<fs::path> place = files.LeadsTo(file.name);
    if (wildcat && place && place->parent_path() == *wildcat &&
        IsOwnFileName(place->filename().string())) {
      return RunProblem{refused + role + place->string() + ", a name Talvorn keeps for itself", {}};
    }
    // A file in both lists would be renumbered twice (one list names each file once), and
    // two files of the two lists sharing a backup name would lose the first original.
    if (const KnownFiles::File* other = listed.Find(file.name); other != nullptr && other->step != step) {
      return RunProblem{refused + role + other->name + ", " + other->what, {}};
    }
    if (&file == entry) listed.Add(file.name, {std::string(file.ReportedName()), "listed in " + list + " too", step, false});
    if (backup) {
      listed.Add(file.name, {std::string(file.ReportedName()),
                             "the backup name of " + std::string(entry->ReportedName()) + " (listed in " + list + ")", step, false});
    }
  }
  return std::nullopt;
}

}  // namespace talvorn
