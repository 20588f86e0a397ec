#include "mailers/tomcat_file.h"

namespace talvorn {

// Not built yet.
void UpdateTomCatFile(RunState& state) { (void)state; }

}  // namespace talvorn
