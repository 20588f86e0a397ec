#include "bbsfiles/makewild_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "platform/bytes.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateMakewild";

class MakewildUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  void ListFiles(Plan& plan, DosFiles&) const override {
    const std::string& dir = plan.settings().WildCatDir;
    plan.Add(kStep, FileUse::kOpen, dir + "makewild.dat", dir + "MAKEWILD.DAT").least_bytes = makewild::kRecordSize;
  }

  void Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    progress.StartStep(" Updating MAKEWILD.DAT ");
    const std::string& dir = plan.settings().WildCatDir;
    auto file = files.OpenRecords(dir + "makewild.dat", makewild::kRecordSize);
    if (!file) ThrowOpenError(dir + "MAKEWILD.DAT");

    // The record is read again: only the count and the active set are ours to change.
    std::vector<uint8_t> record(makewild::kRecordSize);
    file->ReadExact(record);
    const ConferenceBitSet active = RenumberBitSet(
        BitSetAt(record, makewild::kActiveConferencesOffset), plan.renumbering(),
        [&](const ConferenceEntry& entry) { progress.ShowItem("Setting ACTIVE Conferences!", "Conf: " + entry.Name); });

    file->Seek(0);
    std::ranges::copy(active, MutableBitSetAt(record, makewild::kActiveConferencesOffset).begin());
    PutU16(record, makewild::kConferenceCountOffset, plan.new_count());
    file->Write(record);
    file->Sync();
    file->Close();
    progress.EndStep();
  }
};

}  // namespace

const ProcessingStep& MakewildUpdateStep() {
  static const MakewildUpdate step;
  return step;
}

}  // namespace talvorn
