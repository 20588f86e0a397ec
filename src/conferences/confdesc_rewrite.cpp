#include "conferences/confdesc_rewrite.h"

#include <algorithm>
#include <array>
#include <string>

#include "conferences/confdesc_layout.h"
#include "conferences/numbering.h"
#include "driver/replace_file.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"

namespace talvorn {

namespace {
constexpr const char* kClearedName = "Cleared by Talvorn v3.0!";
}  // namespace

void RewriteConfDesc(RunState& state) {
  const std::string& dir = state.settings.WildCatDir;
  const std::string dat_name = dir + "CONFDESC.DAT";
  const std::string temp_name = dir + "CONFDESC.$$$";

  std::optional<RecordFile> old_file = state.files.OpenRecords(dat_name, confdesc::kRecordSize);
  if (!old_file) ReportOpenError(state, dat_name);
  std::optional<RecordFile> new_file = state.files.CreateRecords(temp_name, confdesc::kRecordSize);
  if (!new_file) {
    old_file->Close();
    ReportOpenError(state, temp_name);
  }

  OpenStatusWindow(state.screen, " Status ");
  state.ConferencesDeleted =
      std::any_of(state.conferences.begin(), state.conferences.end(),
                  [](const ConferenceEntry& entry) { return entry.Deleted; });

  // Records are fetched by their old number in the new order; the old file is only read,
  // so until the final rename CONFDESC.DAT is the file as it was.
  const Renumbering numbering(state.conferences);
  std::array<uint8_t, confdesc::kRecordSize> record{};
  for (const Renumbering::Step& step : numbering.steps()) {
    old_file->Seek(step.entry->OldNumber);
    old_file->ReadExact(record);
    PutU16(record, confdesc::kNumberOffset, step.new_number);
    if (step.entry->Cleared) {
      PutLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax, kClearedName);
    }
    new_file->Write(record);
    ShowProgress(state.screen, "Rewriting CONFDESC.DAT file!",
                 "Conf: " + GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax));
  }

  old_file->Close();
  // The new definitions must be on the disk before the old ones become the backup.
  new_file->Sync();
  new_file->Close();

  ReplaceFile(state, dat_name, dir + "CONFDESC.BKZ");
  ReplaceFile(state, temp_name, dat_name);
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
