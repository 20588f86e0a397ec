#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "model/conference_list.h"
#include "model/step_stop.h"
#include "platform/dos_files.h"

namespace talvorn {

// Conference `index` as its CONFDESC.DAT record describes it (a record of
// confdesc::kRecordSize bytes).
ConferenceEntry ConferenceFromRecord(std::span<const uint8_t> record, uint16_t index);

// The conference list from CONFDESC.DAT in the WildCat! directory, or what stopped it.
// With `read` (the file's size and records as read already) the file is opened as a run
// opens it, but not read again.
StopOr<ConferenceList> ReadConferenceList(DosFiles& files, const std::string& wildcat_dir,
                                          const DosFiles::FileStart* read = nullptr);

// When CONFDESC.DAT holds fewer records than MAKEWILD.DAT counts conferences, which
// conferences have none and so drop out of the run, and why: "MAKEWILD.DAT counts 12
// conferences, CONFDESC.DAT holds 10 records: conferences 10 and 11 have no record and
// drop out". Empty when every counted conference has its record.
std::string ConferencesWithoutRecord(uint64_t counted, uint64_t records);

}  // namespace talvorn
