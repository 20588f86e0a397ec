#include "bbsfiles/seclevel_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "platform/bytes.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateSecLevels";

class SecLevelUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  void ListFiles(Plan& plan, DosFiles&) const override {
    plan.Add(kStep, FileUse::kOpen, plan.settings().WildCatDir + "SECLEVEL.DAT");
  }

  void Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const std::string name = plan.settings().WildCatDir + "SECLEVEL.DAT";
    auto file = files.OpenRecords(name, seclevel::kRecordSize);
    if (!file) ThrowOpenError(name);
    // The BBS calls the file's subject its security levels; the title keeps that name.
    progress.StartStep(" Updating SECURITY.DAT ");

    std::vector<uint8_t> record(seclevel::kRecordSize);
    std::string conference_line;
    // A trailing part shorter than one record is not a level and is left as it is.
    for (uint64_t index = 0; file->ReadNext(record); ++index) {
      const std::string level_line =
          "Security Level: " + GetLengthPrefixed(record, seclevel::kLevelNameOffset, seclevel::kLevelNameMax);
      const ConferenceBitSet members = RenumberBitSet(
          BitSetAt(record, seclevel::kLevelConferencesOffset), plan.renumbering(), [&](const ConferenceEntry& entry) {
            conference_line.assign("Conf: ");
            conference_line += entry.Name;
            progress.ShowItem(level_line, conference_line);
          });
      std::ranges::copy(members, MutableBitSetAt(record, seclevel::kLevelConferencesOffset).begin());
      file->Seek(index);
      file->Write(record);
    }
    file->Sync();
    file->Close();
    progress.EndStep();
  }
};

}  // namespace

const ProcessingStep& SecLevelUpdateStep() {
  static const SecLevelUpdate step;
  return step;
}

}  // namespace talvorn
