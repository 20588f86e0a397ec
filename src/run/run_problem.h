#pragma once
// What keeps a run from starting, as a value: the engine finds it, and each front end
// says it its own way (an error window, a line on standard error, a line of --check).
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace talvorn {

struct RunProblem {
  // The report itself: "Error opening: C:\WC30\CONFDESC.DAT".
  std::string message;
  // What lies behind it, kept in TALVORN.ERR before the report (where a name led, the
  // figures of a disk that is short of room).
  std::vector<std::string> notes;
  // A file the run would fail to read after its first changes: shown as that failed
  // read is, in the failure box (`message` is its what()).
  std::optional<UnexpectedFailure> failure = std::nullopt;
};

using RunProblems = std::vector<RunProblem>;

// Why a run stopped, where the report alone does not give a front end its exit code.
enum class StopCause {
  kReport,          // the report says it all
  kBoardInUse,      // another copy of Talvorn holds the board's lock
  kJournalRefused,  // a journal that proves nothing, or a board used since the run it records
  kPutBackFailed,   // putting back an interrupted run failed (the disk, not the board's state)
};

// A report that stops the run, and why: one value for each kind of refusal.
struct Refusal {
  RunProblem problem;
  StopCause cause = StopCause::kReport;
};

}  // namespace talvorn
