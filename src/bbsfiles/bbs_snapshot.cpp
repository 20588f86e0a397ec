#include "bbsfiles/bbs_snapshot.h"

namespace talvorn {

// Not built yet.
void ReadBbsConfiguration(RunState& state) { (void)state; }

}  // namespace talvorn
