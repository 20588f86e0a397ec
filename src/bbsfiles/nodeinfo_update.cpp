/*
 * Renumbers the active conference set of one node's NODEINFO.DAT, found under the plan's
 * node_info_path. The plan and the run share the names from NamesFor. The run reads the file,
 * derives a new set from the old bits, copies it into the buffer and has the buffer put in the
 * file's place.
 */
#include "bbsfiles/nodeinfo_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/renumber_set.h"
#include "bbsfiles/whole_file.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateNodeInfo";

WholeFileNames NamesFor(const Plan& plan) {
  const std::string name = plan.node_info_path + "NODEINFO.DAT";
  return {name, name, plan.node_info_path + "NODEINFO.$$$"};
}

class NodeInfoUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    ListWholeFileRewrite(plan, files, *this, NamesFor(plan), nodeinfo::kRecordSize);
    return {};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const WholeFileNames names = NamesFor(plan);
    // Reading comes before the title, so a file that will not open stops the step without starting
    // its display.
    StopOr<std::vector<uint8_t>> read = ReadWholeFile(files, names);
    if (read.stopped()) return read.stop();
    std::vector<uint8_t>& record = *read;
    progress.StartStep(" Updating NODEINFO.DAT ");
    if (record.size() < nodeinfo::kRecordSize) ThrowRuntimeFailure(kDiskReadError, FailureSite::kRead, names.reported);

    // The node's own old bits decide, whatever the board's set says.
    const ConferenceBitSet active = RenumberBitSet(
        BitSetAt(record, nodeinfo::kActiveConferencesOffset), plan.renumbering(),
        [&](const ConferenceEntry& entry) { progress.ShowItem("Setting ACTIVE Conferences!", "Conf: " + entry.Name); });

    // Replaces the full 126 bytes, so bits of numbers given up are cleared too. A conference going
    // from 10 to 3 was bit 2 of byte 1 and is now bit 3 of byte 0.
    std::ranges::copy(active, MutableBitSetAt(record, nodeinfo::kActiveConferencesOffset).begin());
    if (MaybeStop stop = PutWholeFileInPlace(files, names, record, plan.aside_directory)) return stop;
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& NodeInfoUpdateStep() {
  static const NodeInfoUpdate step;
  return step;
}

}  // namespace talvorn
