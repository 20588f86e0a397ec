#include "bbsfiles/leftover_files.h"

#include <vector>

#include "model/plan_routes.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

class LeftoverFiles : public ProcessingStep {
 public:
  const char* Name() const override { return kLeftoverStepName; }
  // Planned with the others' names in view (PlanLeftovers).
  void ListFiles(Plan&, DosFiles&) const override {}
  bool HasWork(const Plan& plan) const override { return !plan.FilesOf(kLeftoverStepName).empty(); }
  void Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const std::vector<const PlannedFile*> leftovers = plan.FilesOf(kLeftoverStepName);
    if (leftovers.empty()) return;
    progress.StartStep(" Taking Leftover Files Aside ");
    for (const PlannedFile* file : leftovers) {
      progress.ShowItem(file->name, "left over from an earlier run");
      MoveAsideUnflushed(files, file->name, plan.aside_directory);
      files.SyncDirectoryOf(file->name);
    }
    progress.EndStep();
  }
};

}  // namespace

const ProcessingStep& LeftoverFilesStep() {
  static const LeftoverFiles step;
  return step;
}

void PlanLeftovers(Plan& plan, DosFiles& files) {
  const std::vector<uint32_t> first = FirstOfEachName(plan);
  const std::vector<uint32_t> leftovers =
      FindLeftovers(plan, first, [&](uint32_t entry) { return files.FileExists(plan.files[entry].name); });
  if (leftovers.empty()) return;
  std::vector<PlannedFile> front;
  for (const uint32_t entry : leftovers) {
    // Only a plain file is the board's to keep; a link or anything else at such a name
    // is refused by the check as before.
    if (!files.IsPlainFile(plan.files[entry].name)) continue;
    PlannedFile file = plan.files[entry];
    file.step = kLeftoverStepName;
    file.use = FileUse::kMoveAside;
    file.temporary_for = {};
    file.bytes = 0;
    file.least_bytes = 0;
    front.push_back(file);
  }
  if (!front.empty()) plan.files.insert(plan.files.begin(), front.begin(), front.end());
}

}  // namespace talvorn
