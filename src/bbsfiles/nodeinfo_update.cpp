#include "bbsfiles/nodeinfo_update.h"

#include <algorithm>
#include <string>

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/renumber_set.h"
#include "driver/report_error.h"
#include "driver/status_window.h"

namespace talvorn {

void UpdateNodeInfo(RunState& state) {
  const std::string name = NodeInfoPath(state) + "NODEINFO.DAT";
  auto file = state.files.OpenRecords(name, nodeinfo::kRecordSize);
  if (!file) ReportOpenError(state, name);
  OpenStatusWindow(state.screen, " Updating NODEINFO.DAT ");

  // The node's own old bits decide, whatever the board's set says.
  std::vector<uint8_t>& record = state.NodeInfoRecord;
  file->ReadExact(record);
  const Renumbering renumbering(state.conferences);
  const ConferenceBitSet active = RenumberBitSet(
      BitSetAt(record, nodeinfo::kActiveConferencesOffset), renumbering, [&](const ConferenceEntry& entry) {
        ShowProgress(state.screen, "Setting ACTIVE Conferences!", "Conf: " + entry.Name);
      });

  file->Seek(0);
  std::ranges::copy(active, MutableBitSetAt(record, nodeinfo::kActiveConferencesOffset).begin());
  file->Write(record);
  file->Sync();
  file->Close();
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
