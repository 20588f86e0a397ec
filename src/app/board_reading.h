#pragma once
// Reading the board before the editor, with the windows and reports that go with it.
#include "app/run_state.h"

namespace talvorn {

// Loads the snapshot of MAKEWILD.DAT and NODEINFO.DAT into the state and sets the
// counts; warns (and turns deletions off) when the drive of ALLUSERS.DAT is short of
// space. A board that cannot be processed is a fatal report.
void ReadBbsConfiguration(RunState& state);

// Builds state.conferences from CONFDESC.DAT; a failure is a fatal report and leaves
// the list as it was.
void ReadConferenceList(RunState& state);

}  // namespace talvorn
