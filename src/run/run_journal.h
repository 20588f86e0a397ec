#pragma once
// A processing run as one unit. Before the first change the journal records, for every
// file of the board the run may move, where it lies, every name the run will give it
// (read off the plan), and what recognises it there (its size and a fingerprint of its
// contents); and every name the run may make. The run never overwrites or erases a file
// of the board: what is replaced, rewritten or erased goes aside, into a directory the
// run makes beside it. Until the commit the board can be put back exactly: each original
// is looked for under the names of its route, by name and by what recognises it (never
// by device or inode numbers, which a copy or another mount changes), and whatever the
// run provably made is removed. After the commit the same record undoes the run, as long
// as nothing the run left has changed since.
//
// A journal is obeyed only when it proves itself: its format and version, a checksum
// chained over every line, a run identity that the run's aside directories carry, and
// names that all lie on the board.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// What putting a board back did (or, for an undo not yet made, would do).
struct Restoration {
  std::vector<std::string> restored;  // original files returned to their names
  std::vector<std::string> removed;   // files the run had made
  std::vector<std::string> missing;   // originals that could not be found
  // Files left where they are, with why: not provably the run's, or an original whose
  // name is held by such a file.
  std::vector<std::string> left;
};

// Told what putting back is doing: a phase ("Looking for the board's files") and, within
// it, how far it has got.
using PutBackProgress = std::function<void(std::string_view phase, size_t done, size_t total)>;

// The directory, beside each file a run replaces or erases, that keeps the run's undo
// data. Two names take turns, so that the last completed run's data stays until the next
// run commits.
std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir);

// The aside directories a run of `plan` makes, one beside each directory whose files it
// moves.
std::vector<std::string> AsideDirectoriesOf(const Plan& plan);

class RunJournal {
 public:
  // Writes and flushes the journal of `plan`, then makes the run's aside directories.
  // Nothing of the board has changed before. `plan` outlives the journal.
  static RunJournal Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan);

  // Recorded, and flushed, before the step goes on.
  void StepBegins(const char* step_name);

  // The commit point: every directory the run changed is flushed, the journal records
  // what the run left under each of its names (for the undo's check) and then, in one
  // flushed line, that the run is complete. The previous run's undo data is discarded
  // afterwards.
  void Commit();

  // Puts the board back as it was before this run (after a failure inside a step).
  Restoration RollBack(const PutBackProgress& progress = {});

 private:
  RunJournal(DosFiles& files, std::string wildcat_dir, std::string journal_name)
      : files_(files), wildcat_dir_(std::move(wildcat_dir)), journal_name_(std::move(journal_name)) {}

  DosFiles& files_;
  std::string wildcat_dir_;
  std::string journal_name_;
  uint64_t last_sum_ = 0;  // the checksum the next line chains on
  // Every name the run may leave a file under, each once, and its aside directories.
  std::vector<std::string> names_;
  std::vector<std::string> aside_dirs_;
};

// A journal on the board that fails its checks: never acted on, left where it is.
struct UntrustedJournal {
  std::string file;  // its DOS name
  std::string why;
};

// What a start found and did before reading the board.
struct StartRecovery {
  std::optional<Restoration> restoration;  // a run, roll back or undo was finished
  std::vector<UntrustedJournal> untrusted;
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
};
JournalStatus InspectJournals(DosFiles& files, const std::string& wildcat_dir);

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
