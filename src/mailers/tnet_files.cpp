#include "mailers/tnet_files.h"

namespace talvorn {

// Not built yet.
void UpdateTNetFiles(RunState& state) { (void)state; }

}  // namespace talvorn
