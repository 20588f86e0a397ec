#pragma once
// What a completed run did, file by file, said once the screen is given back (after the
// closing lines, so that it stays in the terminal's scrollback): the files updated, the
// ones left alone because TALVORN.CFG does not ask for them, and those not present.
#include <string>
#include <vector>

#include "run/run_preview.h"
#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// `preview` is the plan's preview, made before the run changed anything.
std::vector<std::string> RunSummaryLines(const RunPreview& preview);

// After the commit: how to undo the run, and where its undo data lies and how much
// room it takes (the journal in the Wildcat directory and the directories beside the
// files the run replaced or erased). None when the run left no undo data. `command`
// starts the program as the user did.
std::vector<std::string> UndoLines(const Plan& plan, DosFiles& files, const std::string& command);
// The line of UndoLines that is the command itself, which is printed whole.
std::string UndoCommandLine(const std::string& command);

}  // namespace talvorn
