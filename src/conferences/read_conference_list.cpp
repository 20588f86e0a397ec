#include "conferences/read_conference_list.h"

#include <array>
#include <string>

#include "bbsfiles/bbs_layouts.h"
#include "conferences/confdesc_layout.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/bytes.h"

namespace talvorn {

void ReadConferenceList(RunState& state) {
  Screen& screen = state.screen;
  OpenStatusWindow(screen, " Reading Data ", 10, 14);
  screen.WriteCentered(2, "Accessing conference definitions.", 0x1F);
  screen.Refresh();

  const std::string name = state.settings.WildCatDir + "CONFDESC.DAT";
  std::optional<RecordFile> file = state.files.OpenRecords(name, confdesc::kRecordSize);
  if (!file) ReportOpenError(state, name);

  // A user record holds values for at most this many conferences; a bigger board cannot
  // be renumbered without corrupting every user, so it is refused before anything changes.
  const uint64_t records = file->RecordCount();
  if (records > allusers::kMaxConferences) {
    file->Close();
    ReportError(state,
                "CONFDESC.DAT holds " + std::to_string(records) + " conferences; at most " +
                    std::to_string(allusers::kMaxConferences) + " can be processed.",
                true);
    return;  // not reached: the report ends the run
  }

  // Read into a list of our own first, so that a failed read leaves the run's list as
  // it was.
  ConferenceList list;
  std::array<uint8_t, confdesc::kRecordSize> record{};
  while (!file->AtEnd()) {
    // Record k describes conference k: the index, not the stored Number, names the
    // record the rewrite must fetch, so a damaged Number cannot lose or duplicate one.
    const auto index = static_cast<uint16_t>(file->Position());
    file->ReadExact(record);  // a trailing partial record fails here
    ConferenceEntry entry;
    entry.Name = GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax);
    entry.MessagePath =
        GetLengthPrefixed(record, confdesc::kMessagePathOffset, confdesc::kMessagePathMax);
    entry.OldNumber = index;
    list.push_back(std::move(entry));
  }
  file->Close();

  state.conferences = std::move(list);
  CloseStatusWindow(screen);
}

}  // namespace talvorn
