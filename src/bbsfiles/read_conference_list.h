#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "model/conference_list.h"
#include "platform/dos_files.h"

namespace talvorn {

// Conference `index` as its CONFDESC.DAT record describes it (a record of
// confdesc::kRecordSize bytes).
ConferenceEntry ConferenceFromRecord(std::span<const uint8_t> record, uint16_t index);

// The conference list from CONFDESC.DAT in the WildCat! directory. A StepError names
// what stopped it.
ConferenceList ReadConferenceList(DosFiles& files, const std::string& wildcat_dir);

}  // namespace talvorn
