#include "mailers/mailer_files.h"

namespace talvorn {

// Not built yet.
void UpdateMailerFiles(RunState& state) { (void)state; }

}  // namespace talvorn
