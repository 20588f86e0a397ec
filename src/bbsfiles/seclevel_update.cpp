#include "bbsfiles/seclevel_update.h"

namespace talvorn {

// Not built yet.
void UpdateSecLevels(RunState& state) { (void)state; }

}  // namespace talvorn
