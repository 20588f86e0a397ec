/*
 * Takes the board's lock and notices files changed between reading and processing; both kinds of
 * trouble end in ReportFatalError.
 */
#include "app/board_safety.h"

#include "app/report_error.h"
#include "bbsfiles/bbs_snapshot.h"

namespace talvorn {

void LockBoard(RunState& state) {
  BoardLock lock = LockBoard(state.files, state.settings.WildCatDir, state.write_nothing);
  if (lock.refused) ReportFatalError(state, lock.refused->message);
  // Kept in the run state, so the lock lasts beyond this call.
  state.board_lock = std::move(lock.lock);
}

void RecordReadStamps(RunState& state) {
  const std::string& dir = state.settings.WildCatDir;
  // Needs MakewildRecord filled already, as ALLUSERS.DAT may lie in another directory.
  state.read_stamps = StampsOf(state.files, {dir + "CONFDESC.DAT", dir + "MAKEWILD.DAT",
                                             UserPath(state.MakewildRecord) + "ALLUSERS.DAT"});
}

void CheckUnchangedSinceRead(RunState& state) {
  if (const std::optional<RunProblem> changed = ChangedSinceRead(state.files, state.read_stamps)) {
    ReportFatalError(state, changed->message);
  }
}

}  // namespace talvorn
