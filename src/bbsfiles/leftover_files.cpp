#include "bbsfiles/leftover_files.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "model/plan_routes.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

class LeftoverFiles : public ProcessingStep {
 public:
  const char* Name() const override { return kLeftoverStepName; }
  // Planned with the others' names in view (PlanLeftovers).
  MaybeStop ListFiles(Plan&, DosFiles&) const override { return {}; }
  bool HasWork(const Plan& plan) const override { return !plan.Leftovers().empty(); }
  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const std::vector<const PlannedFile*> leftovers = plan.Leftovers();
    if (leftovers.empty()) return {};
    progress.StartStep(" Taking Leftover Files Aside ");
    for (const PlannedFile* file : leftovers) {
      progress.ShowItem(file->name, "left over from an earlier run");
      MoveAsideUnflushed(files, file->name, plan.aside_directory);
      files.SyncDirectoryOf(file->name);
    }
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& LeftoverFilesStep() {
  static const LeftoverFiles step;
  return step;
}

void PlanLeftovers(Plan& plan, DosFiles& files) {
  std::vector<uint32_t>& first = plan.first_of_name;
  const std::vector<uint32_t> leftovers =
      FindLeftovers(plan, first, [&](uint32_t entry) { return files.FileExists(plan.files[entry].name); });
  // For each first entry, the leftover in front that names its file, if any.
  std::vector<uint32_t> front_of;
  std::vector<PlannedFile> front;
  for (const uint32_t entry : leftovers) {
    // Only a plain file is the board's to keep; a link or anything else at such a name
    // is refused by the check as before.
    if (!files.IsPlainFile(plan.files[entry].name)) continue;
    PlannedFile file = plan.files[entry];
    file.step = nullptr;
    file.use = FileUse::kMoveAside;
    file.temporary_for = {};
    file.bytes = 0;
    file.least_bytes = 0;
    if (front_of.empty()) front_of.assign(plan.files.size(), UINT32_MAX);
    front_of[entry] = static_cast<uint32_t>(front.size());
    front.push_back(file);
  }
  if (front.empty()) return;
  plan.files.insert(plan.files.begin(), front.begin(), front.end());
  // Each leftover is the first to name its file now; every other entry moves along.
  const uint32_t shift = static_cast<uint32_t>(front.size());
  std::vector<uint32_t> moved(plan.files.size());
  for (uint32_t k = 0; k < shift; ++k) moved[k] = k;
  for (size_t i = 0; i < first.size(); ++i) {
    moved[shift + i] = front_of[first[i]] != UINT32_MAX ? front_of[first[i]] : first[i] + shift;
  }
  first = std::move(moved);
}

}  // namespace talvorn
