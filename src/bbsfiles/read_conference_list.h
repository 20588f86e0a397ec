#pragma once
#include <string>

#include "model/conference_list.h"
#include "platform/dos_files.h"

namespace talvorn {

// The conference list from CONFDESC.DAT in the WildCat! directory. A StepError names
// what stopped it.
ConferenceList ReadConferenceList(DosFiles& files, const std::string& wildcat_dir);

}  // namespace talvorn
