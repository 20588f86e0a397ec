#include "bbsfiles/nodeinfo_update.h"

namespace talvorn {

// Not built yet.
void UpdateNodeInfo(RunState& state) { (void)state; }

}  // namespace talvorn
