#pragma once
// What a start does with the journals it finds before it reads the board, and what
// --check says of them.
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "run/journal/restoration.h"

namespace talvorn {

// What a start found and did before reading the board.
struct StartRecovery {
  std::optional<Restoration> restoration;  // a run, roll back or undo was finished
  std::vector<UntrustedJournal> untrusted;
  // A journal that could not be finished because the board changed since (each file with
  // why): nothing was changed, the journal stays.
  std::vector<std::string> blocked;
};

// At start, after the lock and before any check of the board's files: a run that began
// and did not commit is rolled back, an undo that began is finished (both restartable).
// A journal that does not prove itself is not acted on.
StartRecovery FinishUnfinishedJournals(DosFiles& files, const std::string& wildcat_dir,
                                       const PutBackProgress& progress = {});

// What the journals of a board say, for --check: the unfinished ones (a start finishes
// them), and those that fail their checks.
struct JournalStatus {
  std::vector<std::string> unfinished;  // "TALVORN.JNA: a run that did not complete", ...
  std::vector<UntrustedJournal> untrusted;
  // What would stop a start from finishing them: files changed since, each with why.
  std::vector<std::string> blocked;
};
JournalStatus InspectJournals(DosFiles& files, const std::string& wildcat_dir);

}  // namespace talvorn
