#pragma once
// One reorganisation from TALVORN.CFG to its summary, as every front end runs it: the
// configuration read and checked, the board's lock, an interrupted run put back, the
// board read, the front end's edits, the check that nothing changed since, the plan and
// its check, the steps as one unit, the summary. Each phase says what happens through
// the front end it is handed and returns whether the run goes on; nothing here draws,
// and nothing that can be foreseen is thrown.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "model/conference_list.h"
#include "model/plan.h"
#include "model/processing_step.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "run/board_in_use.h"
#include "run/board_lock.h"
#include "run/configuration.h"
#include "run/own_files.h"
#include "run/plan_check.h"
#include "run/run_problem.h"
#include "run/run_plan.h"
#include "run/run_transaction.h"

namespace talvorn {

// What the run reads, edits and did; the front end sets the options before it starts.
struct BoardRun {
  explicit BoardRun(DosFiles& files_in) : files(files_in) {}

  DosFiles& files;
  // The path the program was started by (not resolved through symlinks) and the file
  // --config names: where TALVORN.CFG and TALVORN.LOG are.
  std::filesystem::path program_path;
  std::string configuration;
  // How the user starts the program (path and --config, quoted for the shell), for the
  // hints that name a command.
  std::string command = "talvorn";
  // Given as they were found, in place of the path and --config (--undo, --check).
  std::optional<OwnFiles> own;
  OwnFiles own_files() const { return own ? *own : FindOwnFiles(program_path, configuration); }
  // TALVORN.ERR, relative to the current directory unless a test points it elsewhere.
  std::string error_file = kErrorFileName;
  std::function<DosDate()> today = [] { return Today(); };
  // Told the plan once it is made, before its check (tests look at it).
  std::function<void(const Plan&)> plan_made;
  // --dry-run: no file is written, TALVORN.ERR and the lock file included; the run ends
  // before processing.
  bool write_nothing = false;

  Settings settings;
  // MAKEWILD.DAT's and NODEINFO.DAT's first records as read.
  std::vector<uint8_t> makewild_record = std::vector<uint8_t>(makewild::kRecordSize);
  std::vector<uint8_t> node_info_record = std::vector<uint8_t>(nodeinfo::kRecordSize);
  uint16_t OldConferenceCount = 0;
  uint16_t NewConferenceCount = 0;
  bool DeletionsAllowed = true;
  ConferenceList conferences;
  TagList tag_list;
  // Held from the configuration to the end: one copy of the program per board.
  std::optional<FileLock> lock;
  // The files read before the edits, as they stood then.
  ReadStamps read_stamps;

  // Whether the run has said that some processes could not be looked at.
  bool unseen_said = false;

  bool ChangesMade = false;
  // What the run did to each file and how to undo it, once it has.
  std::vector<std::string> summary;
};

// The lines of the run's reading a screen shows while it waits.
enum class RunStatus { kReadingConfiguration, kCheckingConfiguration, kReadingConferences };

// What the front end's edits came to; RunEdit{} is no edit at all.
enum class RunEdit {
  kUnchanged,  // left with nothing done that may lead to rewriting
  kLeft,       // left with changes made, unprocessed
  kProcess,    // the changes made, to be processed
  kRefused,    // the edits were refused (the front end said why)
};

// Everything a run says, and the one thing it asks (the edits). Problem, Stopped and
// PutBack are the run's reports (see RunReporter); Stopped is every report that ends
// the run.
class RunFrontEnd : public RunReporter {
 public:
  virtual void Status(RunStatus status) = 0;
  // TALVORN.CFG would not open; `message` says where it was looked for.
  virtual void ConfigurationMissing(const std::string& message) = 0;
  // A check of TALVORN.CFG failed; the run ends once every check has been said.
  virtual void ConfigurationFailed(const ConfigurationFailure& failure) = 0;
  // A line of TALVORN.CFG not understood; the run goes on.
  virtual void ConfigurationWarned(const ConfigurationWarning& warning) = 0;
  // Every check and warning has been said.
  virtual void ConfigurationEnded() {}
  // An interrupted run being put back; then the end of that, and (when it was put
  // back) the lines that tell the sysop.
  virtual void PuttingBack(std::string_view phase, size_t done, size_t total) = 0;
  virtual void PutBackEnded() = 0;
  virtual void BoardPutBack(const std::vector<std::string>& notice) = 0;
  // Too little room beside ALLUSERS.DAT: the edits may not delete.
  virtual void DeletionsRefused() = 0;
  virtual void ReadingConferencesEnded() {}
  virtual RunEdit Edit(BoardRun& run) = 0;
  // How the steps show their progress.
  virtual Progress& StepProgress() = 0;
  // While processing, only its end may stop the run.
  virtual void HoldSignals(bool held) = 0;
  // Said once in a run: what the sysop should know that is no problem of the run
  // (processes Talvorn could not look at for files of the board).
  virtual void Note(std::string_view text) = 0;
  // Another program holds files of the board: the run changes nothing and ends. Said as
  // the report that stops the run unless the front end says more.
  virtual void BoardInUse(const RunProblem& problem);
};

enum class RunEnd {
  kNoConfiguration,  // TALVORN.CFG would not open; nothing else was read
  kRefused,          // TALVORN.CFG's checks, the edits, or a dry run meeting an interrupted run
  kStopped,          // a report ended the run; the board is unchanged or put back
  kBoardInUse,       // another program holds files of the board; nothing was changed
  kNotProcessed,     // quit, or nothing to process
  kProcessed,
  kFailed,           // a file the board cannot do without would not open; nothing was changed
};

// How a stage ended the run: the end, the report that ended it, and why.
struct StageEnd {
  StageEnd(RunEnd end_in, std::optional<RunProblem> problem_in = std::nullopt, StopCause cause_in = StopCause::kReport)
      : end(end_in), problem(std::move(problem_in)), cause(cause_in) {}
  // Ended before any change by a failed system call, which the front end shows as such.
  static StageEnd Failed(UnexpectedFailure failure) {
    StageEnd end(RunEnd::kFailed);
    end.failure = std::move(failure);
    return end;
  }

  RunEnd end;
  // As the front end was told it; none where the stage's own reports said it all
  // (TALVORN.CFG's checks one by one, the edits, a quit, a completed run).
  std::optional<RunProblem> problem;
  StopCause cause = StopCause::kReport;
  // With kFailed: shown as a failed system call is (the failure box, its exit code).
  std::optional<UnexpectedFailure> failure;
};

// The whole run, as the session's stages (see run/session.h). A failure of the system
// while processing (UnexpectedFailure) goes on up, the board put back.
StageEnd RunBoard(BoardRun& run, RunFrontEnd& front);

// The phases the session's stages are made of (tests take them one at a time). Each
// returns how the run ended, or nothing when it goes on.
// TALVORN.CFG into run.settings, the lock and an interrupted run's put back once the
// board is known (before any of its files is looked for), then the checks.
std::optional<StageEnd> ReadConfiguration(BoardRun& run, RunFrontEnd& front);
// For --undo: TALVORN.CFG into run.settings without its checks (a WILDCAT directory that
// does not exist is a ConfigurationFailed), then the lock and an interrupted run's put back.
std::optional<StageEnd> ReadConfigurationForUndo(BoardRun& run, RunFrontEnd& front);
// MAKEWILD.DAT, NODEINFO.DAT and the counts.
std::optional<StageEnd> ReadBbsConfiguration(BoardRun& run, RunFrontEnd& front);
// The conference list from CONFDESC.DAT, and how the files read stood.
std::optional<StageEnd> ReadConferenceList(BoardRun& run, RunFrontEnd& front);
// Whether another program holds files of the board, in the directories known so far
// (before the list opens).
std::optional<StageEnd> RefuseIfInUse(BoardRun& run, RunFrontEnd& front);
// Nothing when `use` found no other program holding files of the board; otherwise said
// as the report that stops the run. What could not be looked at is said once a run.
std::optional<StageEnd> RefuseIfHeld(BoardRun& run, RunFrontEnd& front, const BoardUse& use);

// The plan for the list as it stands, or why none can be made.
PlanMade MakePlan(const BoardRun& run);
// The first problem of the plan (see FindPlanProblems), said as the report that stops
// the run, what lies behind it first. Nothing when everything is in order.
std::optional<StageEnd> CheckPlan(const BoardRun& run, RunFrontEnd& front, const Plan& plan,
                                  const DirectoryProbe& writable);
// The preview of processing the list as it stands, as lines.
std::vector<std::string> PreviewOfEdits(const BoardRun& run);
// After processing failed part-way: a problem for every file left under a temporary
// name, so the failure box is not the only word on it. Never throws.
void ReportFilesLeftUnderTemporaryNames(const BoardRun& run, RunReporter& reporter, const Plan& plan);

}  // namespace talvorn
