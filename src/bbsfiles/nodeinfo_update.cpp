#include "bbsfiles/nodeinfo_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "platform/bytes.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateNodeInfo";

class NodeInfoUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  void ListFiles(Plan& plan, DosFiles&) const override {
    plan.Add(kStep, FileUse::kOpen, plan.node_info_path + "NODEINFO.DAT").least_bytes = nodeinfo::kRecordSize;
  }

  void Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const std::string name = plan.node_info_path + "NODEINFO.DAT";
    auto file = files.OpenRecords(name, nodeinfo::kRecordSize);
    if (!file) ThrowOpenError(name);
    progress.StartStep(" Updating NODEINFO.DAT ");

    // The node's own old bits decide, whatever the board's set says.
    std::vector<uint8_t> record(nodeinfo::kRecordSize);
    file->ReadExact(record);
    const ConferenceBitSet active = RenumberBitSet(
        BitSetAt(record, nodeinfo::kActiveConferencesOffset), plan.renumbering(),
        [&](const ConferenceEntry& entry) { progress.ShowItem("Setting ACTIVE Conferences!", "Conf: " + entry.Name); });

    file->Seek(0);
    std::ranges::copy(active, MutableBitSetAt(record, nodeinfo::kActiveConferencesOffset).begin());
    file->Write(record);
    file->Sync();
    file->Close();
    progress.EndStep();
  }
};

}  // namespace

const ProcessingStep& NodeInfoUpdateStep() {
  static const NodeInfoUpdate step;
  return step;
}

}  // namespace talvorn
