#pragma once
// Undoing the last completed run: judged first, as the board stands now, and carried out
// only when every name still holds what the run left there.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "run/journal/restoration.h"

namespace talvorn {

// What undoing the last completed run would do, exactly as UndoLastRun then does it.
struct UndoCheck {
  bool available = false;  // a completed run's undo data exists
  int64_t begun_ns = 0;    // when that run began (wall clock)
  // Files in the way, each with why: present where the run left none, or changed since.
  std::vector<std::string> blocked;
  std::vector<std::string> restores;  // original files it would put back
  std::vector<std::string> removes;   // files of the run it would remove
  std::vector<UntrustedJournal> untrusted;
};
UndoCheck CheckUndo(DosFiles& files, const std::string& wildcat_dir);

// Puts the board back as it was before the last completed run, unless anything is in
// the way (then nothing changes and the check says why); the undo data is then gone.
struct UndoResult {
  UndoCheck check;
  Restoration done;
};
UndoResult UndoLastRun(DosFiles& files, const std::string& wildcat_dir, const PutBackProgress& progress = {});

// Whether a name in the Wildcat directory is the undo data of a completed run (kept on
// purpose), as against a leftover of an interrupted one.
bool IsUndoData(DosFiles& files, const std::string& wildcat_dir, const std::string& name);

}  // namespace talvorn
