#pragma once
#include <string>

#include "model/conference_list.h"
#include "platform/dos_files.h"
#include "screen/screen.h"

namespace talvorn {

// The conference list from CONFDESC.DAT in the WildCat! directory, read under a status
// window. A StepError names what stopped it (the window is then still open).
ConferenceList ReadConferenceList(DosFiles& files, Screen& screen, const std::string& wildcat_dir);

}  // namespace talvorn
