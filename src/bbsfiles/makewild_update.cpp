#include "bbsfiles/makewild_update.h"

#include <algorithm>
#include <string>

#include "bbsfiles/renumber_set.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"

namespace talvorn {

void UpdateMakewild(RunState& state) {
  OpenStatusWindow(state.screen, " Updating MAKEWILD.DAT ");
  const std::string& wildcat_dir = state.settings.WildCatDir;
  auto file = state.files.OpenRecords(wildcat_dir + "makewild.dat", makewild::kRecordSize);
  if (!file) ReportOpenError(state, wildcat_dir + "MAKEWILD.DAT");

  // The record is read again: only the count and the active set are ours to change.
  std::vector<uint8_t>& record = state.MakewildRecord;
  file->ReadExact(record);
  const Renumbering renumbering(state.conferences);
  const ConferenceBitSet active = RenumberBitSet(
      BitSetAt(record, makewild::kActiveConferencesOffset), renumbering, [&](const ConferenceEntry& entry) {
        ShowProgress(state.screen, "Setting ACTIVE Conferences!", "Conf: " + entry.Name);
      });

  file->Seek(0);
  std::ranges::copy(active, MutableBitSetAt(record, makewild::kActiveConferencesOffset).begin());
  PutU16(record, makewild::kConferenceCountOffset, renumbering.new_count());
  state.NewConferenceCount = renumbering.new_count();
  file->Write(record);
  file->Sync();
  file->Close();
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
