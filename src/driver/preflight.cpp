#include "driver/preflight.h"

namespace talvorn {

// Not built yet.
void PreflightCheck(RunState& state) { (void)state; }

}  // namespace talvorn
