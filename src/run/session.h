#pragma once
// The engine as one session that every front end asks, a stage at a time: open
// (TALVORN.CFG, the lock, an interrupted run put back), read, edit, plan, preview, check
// (nothing changed since the reading, the plan's check, no other program on the
// board), process, undo, and inspect for --check. A stage says what happens as it goes
// through the front end it was handed, and returns how it ended: nothing a user can
// cause is thrown, and no reason is left in errno to be read afterwards. --check's
// inspection is InspectBoard (board_inspection.h), its findings values to print.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/plan.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "run/board_run.h"
#include "run/own_files.h"
#include "run/journal/undo.h"
#include "run/board_inspection.h"
#include "run/run_problem.h"

namespace talvorn {

// The plan of the edits as they stand, made once: previewed, then processed. Holds the
// board's directories resolved as the plan found them until it is processed or gone.
class PlannedEdits {
 public:
  // None when the plan could not be made.
  const Plan* plan() const { return plan_.get(); }
  // The report that stops the run instead (a step's refusal, a file changed since read).
  const std::optional<RunProblem>& refused() const { return refused_; }

 private:
  friend class Session;
  std::unique_ptr<DosFiles::Hold> hold_;
  std::unique_ptr<Plan> plan_;
  std::optional<RunProblem> refused_;
  // What no step foresaw, met while planning: a preview says it, the check ends with it.
  std::optional<UnexpectedFailure> failure_;
};

// What undoing the last completed run would do, and whether another program is in its way.
struct UndoLook {
  UndoCheck check;
  std::optional<RunProblem> in_use;
};

struct UndoDone {
  std::optional<RunProblem> in_use;  // nothing was undone
  UndoResult result;
};

class Session {
 public:
  Session(BoardRun& run, RunFrontEnd& front) : run_(run), front_(front) {}

  // TALVORN.CFG read and checked, the lock, an interrupted run put back.
  std::optional<StageEnd> Open();
  // The same for --undo, without TALVORN.CFG's checks: an undo needs only the board's
  // directory, and puts back files those checks would look for.
  std::optional<StageEnd> OpenForUndo();
  // MAKEWILD.DAT, NODEINFO.DAT, the conference list, and whether another program holds
  // the board.
  std::optional<StageEnd> Read();
  // The front end's edits of the list as read.
  RunEdit Edit();
  // How the run ends after edits (or an answer) that do not go on to processing; none
  // when they do.
  static std::optional<StageEnd> EndOfEdit(RunEdit edited);
  // Told to BoardRun::plan_made once made.
  PlannedEdits PlanEdits();
  // What processing `planned` would do, as lines; or why the run would stop.
  std::vector<std::string> Preview(const PlannedEdits& planned) const;
  // What is asked before the first change: that nothing changed since the reading, the
  // plan's check, and the look for other programs on the board. Nothing when the run
  // goes on; an unexpected failure met while planning ends it here (kFailed).
  std::optional<StageEnd> Check(const PlannedEdits& planned);
  // `planned` checked, then the steps as one unit and the summary. An unexpected
  // failure (UnexpectedFailure) goes on up, the board put back when processing had begun.
  StageEnd Process(PlannedEdits& planned);
  // Every stage from Open to Process, the edits planned once.
  StageEnd Run();

  // After OpenForUndo.
  UndoLook LookAtUndo();
  // Undoes the last completed run, unless another program holds its files or the board
  // changed since LookAtUndo; with LOG, TALVORN.LOG says so.
  UndoDone Undo();

  const Settings& settings() const { return run_.settings; }

 private:
  // Another program's hold on files in `directories`, as the report that stops the run.
  std::optional<RunProblem> InUse(const std::vector<std::string>& directories);

  BoardRun& run_;
  RunFrontEnd& front_;
  int64_t undo_begun_ns_ = 0;
  std::vector<std::string> undo_directories_;
};

// When a run began ("on 12/17/2026 at 20:41", local time), for the undo's words and
// TALVORN.LOG's.
std::string WhenBegun(int64_t begun_ns);

// Before a front end takes the terminal: what stops it from starting at all, said where
// the user is looking (TALVORN.CFG missing or no file, another copy holding the board).
// Nothing is written.
struct EarlyRefusal {
  std::string message;
  // kBoardInUse: another copy holds the board; kReport: TALVORN.CFG would not open.
  StopCause cause = StopCause::kReport;
};
std::optional<EarlyRefusal> RefusedBeforeOpening(const OwnFiles& own, DosFiles& files);

}  // namespace talvorn
