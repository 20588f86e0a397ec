#include "conferences/confdesc_rewrite.h"

namespace talvorn {

// Not built yet.
void RewriteConfDesc(RunState& state) { (void)state; }

}  // namespace talvorn
