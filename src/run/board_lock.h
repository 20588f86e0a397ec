#pragma once
// What keeps a run from meeting another program on the board: one copy of Talvorn per
// board, and the files read before the edits unchanged when the changes are processed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "run/run_problem.h"

namespace talvorn {

struct BoardLock {
  std::optional<FileLock> lock;  // held until it is destroyed
  // Another copy holds it (kBoardInUse, naming the lock file and the process), or it
  // cannot be taken (kReport).
  std::optional<Refusal> refused;
};

// Takes the board's lock before any file of the board is read. With `ask_only` (a run
// that writes nothing, since taking it writes the lock file) it is only asked whether
// another copy holds it.
BoardLock LockBoard(DosFiles& files, const std::string& wildcat_dir, bool ask_only);

// How files stood when they were read.
using ReadStamps = std::vector<std::pair<std::string, DosFiles::FileStamp>>;
ReadStamps StampsOf(const DosFiles& files, const std::vector<std::string>& names);

// Before the first change: a file read before the edits that another program has
// written since stops the run.
std::optional<RunProblem> ChangedSinceRead(const DosFiles& files, const ReadStamps& stamps);

}  // namespace talvorn
