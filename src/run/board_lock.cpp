/*
 * Claims one board for one running copy through a lock file in the Wildcat directory, and tells
 * later whether files read earlier have changed. The two halves share no state: the caller keeps
 * the lock and the stamps, and hands the stamps back before its first change.
 */
#include "run/board_lock.h"

#include <cerrno>
#include <cstring>

#include "model/own_file_names.h"

namespace talvorn {

BoardLock LockBoard(DosFiles& files, const std::string& wildcat_dir, bool ask_only) {
  const std::string name = wildcat_dir + kLockFileName;
  BoardLock result;
  DosFiles::LockAttempt attempt;
  if (ask_only) {
    const std::optional<long> holder = files.LockHolder(name);
    // Nobody holds it: both members stay empty, so a caller that only asks goes on without owning
    // a lock.
    if (!holder) return result;
    attempt.holder = *holder;
  } else {
    attempt = files.LockExclusively(name);
    if (attempt.lock) {
      result.lock = std::move(attempt.lock);
      return result;
    }
  }
  const std::optional<std::filesystem::path> host = files.Resolve(name);
  const std::string where = host ? host->string() : name;
  // No lock and error 0 means another process has it; a nonzero error means the attempt itself
  // failed.
  const StopCause cause = attempt.error == 0 ? StopCause::kBoardInUse : StopCause::kReport;
  result.refused = Refusal{RunProblem{
      attempt.error == EMLINK
          ? "Cannot lock the board: " + where + " has other names (hard links); Talvorn writes into it only when it is its own file"
      : attempt.error == EINVAL ? "Cannot lock the board: " + where + " is no plain file"
      : attempt.error != 0
          ? "Cannot lock the board: " + where + ": " + std::strerror(attempt.error)
          : "Talvorn is already running on this board: " + where + " is held by process " +
                (attempt.holder != 0 ? std::to_string(attempt.holder) : std::string("(unknown)")),
      {}}, cause};
  return result;
}

ReadStamps StampsOf(const DosFiles& files, const std::vector<std::string>& names) {
  ReadStamps stamps;
  for (const std::string& name : names) {
    // A file that gives no stamp gets no entry, so it is not compared later.
    if (const std::optional<DosFiles::FileStamp> stamp = files.StampOf(name)) stamps.emplace_back(name, *stamp);
  }
  return stamps;
}

std::optional<RunProblem> ChangedSinceRead(const DosFiles& files, const ReadStamps& stamps) {
  for (const auto& [name, stamp] : stamps) {
    // A file gone since then yields an empty optional, which never equals a stamp, so it counts as
    // changed too.
    if (files.StampOf(name) != stamp) return RunProblem{"Changed by another program since it was read: " + name, {}};
  }
  return std::nullopt;
}

}  // namespace talvorn
