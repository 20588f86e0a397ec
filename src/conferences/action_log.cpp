#include "conferences/action_log.h"

namespace talvorn {

// Not built yet.
void WriteActionLog(RunState& state) { (void)state; }

}  // namespace talvorn
