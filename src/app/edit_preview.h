#pragma once
#include <string>
#include <vector>

#include "app/run_state.h"

namespace talvorn {

// The preview of the run the conference list would make as it stands now (the
// editor's F2, --apply --dry-run). A plan that cannot be made (a list file naming its
// own work file, say) is said in the lines, never reported: nothing ends here.
std::vector<std::string> PreviewOfEdits(RunState& state);

}  // namespace talvorn
