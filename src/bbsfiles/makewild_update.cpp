#include "bbsfiles/makewild_update.h"

namespace talvorn {

// Not built yet.
void UpdateMakewild(RunState& state) { (void)state; }

}  // namespace talvorn
