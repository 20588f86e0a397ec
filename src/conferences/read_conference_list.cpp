#include "conferences/read_conference_list.h"

namespace talvorn {

// Not built yet.
void ReadConferenceList(RunState& state) { (void)state; }

}  // namespace talvorn
