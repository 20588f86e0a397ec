#include "bbsfiles/seclevel_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsfiles/renumber_set.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"

namespace talvorn {

void UpdateSecLevels(RunState& state) {
  const std::string& wildcat_dir = state.settings.WildCatDir;
  const std::string name = wildcat_dir + "SECLEVEL.DAT";
  auto file = state.files.OpenRecords(name, seclevel::kRecordSize);
  if (!file) ReportOpenError(state, name);
  // The BBS calls the file's subject its security levels; the title keeps that name.
  OpenStatusWindow(state.screen, " Updating SECURITY.DAT ");

  const Renumbering renumbering(state.conferences);
  std::vector<uint8_t> record(seclevel::kRecordSize);
  std::string conference_line;
  // A trailing part shorter than one record is not a level and is left as it is.
  for (uint64_t index = 0; file->ReadNext(record); ++index) {
    const std::string level_line =
        "Security Level: " + GetLengthPrefixed(record, seclevel::kLevelNameOffset, seclevel::kLevelNameMax);
    const ConferenceBitSet members = RenumberBitSet(
        BitSetAt(record, seclevel::kLevelConferencesOffset), renumbering,
        [&](const ConferenceEntry& entry) {
          conference_line.assign("Conf: ");
          conference_line += entry.Name;
          ShowProgress(state.screen, level_line, conference_line);
        });
    std::ranges::copy(members, MutableBitSetAt(record, seclevel::kLevelConferencesOffset).begin());
    file->Seek(index);
    file->Write(record);
  }
  file->Sync();
  file->Close();
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
