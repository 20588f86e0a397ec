#pragma once
// A processing run as one unit. Before the first change the journal records where every
// file the run may move lies (by its identity on the disk, with the spelling of its name)
// and every name the run may make; the run itself never overwrites or erases a file of
// the board: a file that is replaced, rewritten or erased goes aside, into a directory of
// the run's own beside it. Until the commit the board can therefore be put back exactly:
// each original file is found by its identity wherever the run left it and returned to
// its name, and whatever the run made is removed. After the commit the same record undoes
// the run, as long as nothing the run wrote has changed since.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// What putting a board back did.
struct Restoration {
  std::vector<std::string> restored;  // original files returned to their names
  std::vector<std::string> removed;   // files the run had made
  std::vector<std::string> missing;   // originals that could not be found (should never happen)
  std::vector<std::string> left;      // files at the run's names that are not the run's and would not go
};

// The directory, beside each file a run replaces or erases, that keeps the run's undo
// data. Two names take turns, so that the last completed run's data stays until the next
// run commits.
std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir);

class RunJournal {
 public:
  // Writes and flushes the journal of `plan`: the identity of every existing file the
  // run may move, and every name it may make. Nothing of the board has changed yet.
  // `plan` outlives the journal: it keeps the plan's names.
  static RunJournal Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan);

  // Recorded, and flushed, before the step goes on.
  void StepBegins(const char* step_name);

  // The commit point: every directory the run changed is flushed, the journal records
  // what the run wrote (for the undo's check) and then, in one flushed line, that the run
  // is complete. The previous run's undo data is discarded afterwards.
  void Commit();

  // Puts the board back as it was before this run (after a failure inside a step).
  Restoration RollBack();

 private:
  RunJournal(DosFiles& files, std::string wildcat_dir, std::string journal_name)
      : files_(files), wildcat_dir_(std::move(wildcat_dir)), journal_name_(std::move(journal_name)) {}

  DosFiles& files_;
  std::string wildcat_dir_;
  std::string journal_name_;
  // Every name the run may have left a file under (each once, in the plan), and its
  // undo directory.
  std::vector<std::string_view> names_;
  std::string aside_;
};

// At start, before the board is read: a run that began and did not commit is rolled
// back (this is itself restartable). None when there was nothing to do.
std::optional<Restoration> RollBackInterruptedRun(DosFiles& files, const std::string& wildcat_dir);

// What undoing the last completed run would do.
struct UndoCheck {
  bool available = false;             // a completed run's undo data exists
  std::vector<std::string> changed;   // files the run wrote that have changed since
  std::vector<std::string> restores;  // original files it would put back
  std::vector<std::string> removes;   // files of the run it would remove
};
UndoCheck CheckUndo(DosFiles& files, const std::string& wildcat_dir);

// Puts the board back as it was before the last completed run, when CheckUndo found it
// available and unchanged; the undo data is then gone.
Restoration UndoLastRun(DosFiles& files, const std::string& wildcat_dir);

// Whether a name in the Wildcat directory is the undo data of a completed run (kept on
// purpose), as against a leftover of an interrupted one.
bool IsUndoData(DosFiles& files, const std::string& wildcat_dir, const std::string& name);

}  // namespace talvorn
