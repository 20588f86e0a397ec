#include "bbsfiles/allusers_update.h"

namespace talvorn {

// Not built yet.
void UpdateAllUsers(RunState& state) { (void)state; }

}  // namespace talvorn
