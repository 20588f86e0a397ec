#pragma once
#include <string>

#include "model/numbering.h"
#include "model/processing_step.h"

namespace talvorn {

// GoMail's GOMAIL.DAT: the conference number of its record follows the new numbering;
// every other byte is carried. Runs inside UpdateMailerFiles' status window.
MaybeStop UpdateGoMailDat(DosFiles& files, Progress& progress, const Plan& plan);

// Plans it for `step`: GOMAIL.DAT opened, GOMAIL.$$$ created, and the replacement.
void ListGoMailDat(Plan& plan, DosFiles& files, const ProcessingStep& step);

}  // namespace talvorn
