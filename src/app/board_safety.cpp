#include "app/board_safety.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "bbsfiles/bbs_snapshot.h"
#include "app/exit_codes.h"
#include "app/report_error.h"
#include "platform/failure.h"
#include "screen/status_window.h"

namespace talvorn {

void LockBoard(RunState& state) {
  const std::string name = state.settings.WildCatDir + kLockFileName;
  DosFiles::LockAttempt attempt;
  if (state.write_nothing) {
    // Taking the lock writes the lock file: a run that writes nothing only asks.
    const std::optional<long> holder = state.files.LockHolder(name);
    if (!holder) return;
    attempt.holder = *holder;
  } else {
    attempt = state.files.LockExclusively(name);
    if (attempt.lock) {
      state.board_lock = std::move(attempt.lock);
      return;
    }
  }
  const std::optional<std::filesystem::path> host = state.files.Resolve(name);
  const std::string where = host ? host->string() : name;
  const std::string message =
      attempt.error == EMLINK
          ? "Cannot lock the board: " + where + " has other names (hard links); Talvorn writes into it only when it is its own file"
      : attempt.error == EINVAL ? "Cannot lock the board: " + where + " is no plain file"
      : attempt.error != 0
          ? "Cannot lock the board: " + where + ": " + std::strerror(attempt.error)
          : "Talvorn is already running on this board: " + where + " is held by process " +
                (attempt.holder != 0 ? std::to_string(attempt.holder) : std::string("(unknown)"));
  ReportFatalError(state, message);
}

void RecordReadStamps(RunState& state) {
  state.read_stamps.clear();
  const std::string& dir = state.settings.WildCatDir;
  for (const std::string& name :
       {dir + "CONFDESC.DAT", dir + "MAKEWILD.DAT", UserPath(state.MakewildRecord) + "ALLUSERS.DAT"}) {
    if (const std::optional<DosFiles::FileStamp> stamp = state.files.StampOf(name)) {
      state.read_stamps.emplace_back(name, *stamp);
    }
  }
}

void CheckUnchangedSinceRead(RunState& state) {
  for (const auto& [name, stamp] : state.read_stamps) {
    if (state.files.StampOf(name) != stamp) {
      ReportFatalError(state, "Changed by another program since it was read: " + name);
    }
  }
}

}  // namespace talvorn
