#pragma once
// A processing run as one unit: the journal begun before the first change, committed
// after the last step that changes the board, and the board put back after anything that
// stops the run in between, here or at the next start. What happens is said through a
// reporter the front end hands in; nothing here draws.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "model/processing_step.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "run/own_files.h"
#include "run/journal/recovery.h"
#include "run/journal/restoration.h"
#include "run/journal/run_journal.h"
#include "run/run_problem.h"

namespace talvorn {

class RunReporter {
 public:
  virtual ~RunReporter() = default;
  // A problem that does not stop the run: kept in TALVORN.ERR.
  virtual void Problem(std::string_view message) = 0;
  // A step stopped the run with `message` (its StepStop): said before the board is put
  // back, so that the report comes first.
  virtual void Stopped(std::string_view message) = 0;
  // The board after a run that did not complete: `put_back`, or left for the next start
  // to put back. `said` is the whole sentence, `note` a short one for a status window.
  virtual void PutBack(bool put_back, std::string_view said, std::string_view note) = 0;
};

// `run_part` runs each part ("JournalBegin", each step by name, "JournalCommit"); the
// benchmark times them there.
using RunPart = std::function<void(const char* name, const std::function<void()>& part)>;

// Runs every step of `plan` with `progress`. Nothing when the run completed; the report
// of the step that stopped it otherwise (said to `reporter`, and the board put back unless
// the run had been committed before that step). Anything unexpected puts the board back
// too and goes on up.
std::optional<RunProblem> RunStepsAsOneUnit(DosFiles& files, const Plan& plan, Progress& progress,
                                            RunReporter& reporter, const RunPart& run_part = {});

// At start, before the board is read: a run that was interrupted (killed, the power
// gone) is rolled back. `refused` when there is a journal that cannot be trusted or the
// put back failed (nothing else may happen then); `notice` the lines that tell the sysop
// a run was put back. The details go to `reporter`, and with LOG a line to TALVORN.LOG.
struct InterruptedRun {
  std::optional<Refusal> refused;
  std::vector<std::string> notice;
};
InterruptedRun FinishInterruptedRun(DosFiles& files, const Settings& settings, const OwnFiles& own,
                                    RunReporter& reporter, const PutBackProgress& progress);

}  // namespace talvorn
