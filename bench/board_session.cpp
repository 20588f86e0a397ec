/*
 * Drives one run of the program on a board in stages: OpenAndEdit, then Process, then Finish, or
 * everything at once through RunWhole. The stages share `state`, which the constructor builds over
 * the counting files and the benchmark's console; the plan lives only inside Process. Timed wraps
 * the measured steps, stores their figures in the caller's report under the step's name, and turns
 * a failed step into an exception. OpenAndEdit has to come first, because it reads the settings
 * and makes the edits that Process plans from.
 */
#include "board_session.h"

#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <optional>
#include <string_view>
#include <utility>

#include "app/list/editor.h"
#include "app/list/editor_keys.h"
#include "app/list/list_front_end.h"
#include "run/board_in_use.h"
#include "run/configuration.h"
#include "app/list/main_screen.h"
#include "run/run_preview.h"
#include "app/list/run_sequence.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "sync_counter.h"

namespace talvorn::bench {

std::optional<RecordFile> CountingFiles::CreateRecords(std::string_view dos_name, size_t record_size, int& error) {
  // Counted before the call, so an attempt that fails is counted too; the erase and rename
  // counters below count only what succeeded.
  ++creates;
  return DosFiles::CreateRecords(dos_name, record_size, error);
}

std::optional<TextWriter> CountingFiles::CreateText(std::string_view dos_name, int& error) {
  ++creates;
  return DosFiles::CreateText(dos_name, error);
}

bool CountingFiles::Erase(std::string_view dos_name) {
  const bool erased = DosFiles::Erase(dos_name);
  if (erased) ++erases;
  return erased;
}

void CountingFiles::EraseOrFail(std::string_view dos_name) {
  DosFiles::EraseOrFail(dos_name);
  ++erases;
}

void CountingFiles::Rename(std::string_view from, std::string_view to) {
  // `renames` is the number already done, and so also the index of this one: with end_at_rename at
  // 2, two renames happen and the third call ends the process. _exit runs no destructors and no
  // exit handlers, so nothing tidies the board on the way out. Status 0 is what PutBackPhase takes
  // as "cut short at the chosen point".
  if (renames == end_at_rename) ::_exit(0);
  DosFiles::Rename(from, to);
  ++renames;
}

// The class declares console, screen, files and state in this order, and members are built in
// declaration order, so each one is made from members that already exist. Moving the declarations
// would break that.
BoardSession::BoardSession(const std::filesystem::path& root, BenchConsole::KeySource keys)
    : console(std::move(keys)), screen(console), state(screen, files), root_(root) {
  KeepFreedMemoryForReuse();  // as the program does first
  state.run.program_path = root / "TALVORN" / "talvorn";
  state.run.error_file = (root / "talvorn.err").string();
  // The date and the free memory figure are constants, so neither varies from one run or machine
  // to the next.
  state.run.today = [] { return DosDate{2026, 12, 16}; };
  state.free_memory_kib = [] { return uint64_t{512}; };
}

// A file that does not exist gives an empty string, because a stream that failed to open has
// nothing to copy. WholeRunPhase relies on this to take empty text as "no errors reported".
std::string BoardSession::ErrorFileText() const {
  std::ifstream in(state.run.error_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// User and system CPU time of the process so far, and the fresh pages it touched (on a virtual machine each can cost as much as a rename).
struct Usage {
  double cpu_ms = 0;
  double page_faults = 0;
};

Usage UsageSoFar() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are joined into milliseconds: 2 s and 500,000 us give 2000 + 500 =
  // 2500.
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

// How many processes the look went through.
size_t ProcessCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // A process appears in /proc as a directory named by its number, so only names made of digits
    // add 1; entries such as "self" add 0.
    count += !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  }
  return count;
}

}  // namespace

// Figures are stored only when the step returns normally. Step appends while Set overwrites, so a
// name used twice in one report would keep both times but only the last CPU, fault and sync
// figures.
template <typename Step>
void BoardSession::Timed(ChildReport& report, const std::string& name, Step&& step) {
  const Usage usage_start = UsageSoFar();
  const SyncTally syncs_start = SyncsSoFar();
  const auto start = std::chrono::steady_clock::now();
  try {
    // A phase that gives false stopped the run with a report.
    if constexpr (std::is_same_v<decltype(step()), bool>) {
      // Only steps that return bool can fail this way; a step returning void reports failure by
      // throwing.
      if (!step()) throw std::runtime_error("the run ended in " + name + "; TALVORN.ERR:\n" + ErrorFileText());
    } else {
      step();
    }
  } catch (const UnexpectedFailure& failure) {
    // The step's name is added here because the original exception does not carry it. Exceptions
    // other than these two kinds, including the one thrown just above, pass through unchanged.
    throw std::runtime_error("unexpected failure in " + name + ": " + failure.what() + " (code " +
                             std::to_string(failure.code) + ")");
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory in " + name);
  }
  // The wall time is taken before the other counters are read, so reading them does not lengthen
  // it.
  report.Step(name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  const Usage usage = UsageSoFar();
  report.Set("cpu_ms:" + name, usage.cpu_ms - usage_start.cpu_ms);
  report.Set("faults:" + name, usage.page_faults - usage_start.page_faults);
  const SyncTally syncs = SyncsSoFar();
  report.Set("fsyncs:" + name, static_cast<double>(syncs.calls - syncs_start.calls));
  report.Set("fsync_ms:" + name, static_cast<double>(syncs.nanoseconds - syncs_start.nanoseconds) / 1e6);
}

void BoardSession::OpenAndEdit(ChildReport& report) {
  Timed(report, "start-up", [&] {
    state.errors_occurred = false;
    state.saved_text_attr = screen.text_attr();
    screen.SetCursorVisible(false);
    DrawMainScreen(state);
    state.program_keys = MakeProgramKeyTable();
  });
  bool configured = false;
  ListFrontEnd front(state, {});
  // The braces return nothing, so Timed sees a void step and does not throw on a refusal. The
  // result is kept in `configured` instead, and the next line throws a message that points to the
  // screen rather than to TALVORN.ERR.
  Timed(report, "ReadConfiguration", [&] { configured = !ReadConfiguration(state.run, front); });
  if (!configured) throw std::runtime_error("TALVORN.CFG was refused; the screen shows why");
  // These readers give true when the run has to end, the opposite of what Timed expects, hence the
  // negation.
  Timed(report, "ReadBbsConfiguration", [&] { return !ReadBbsConfiguration(state.run, front); });
  Timed(report, "ReadConferenceList", [&] { return !ReadConferenceList(state.run, front); });
  state.run.tag_list.Clear();
  bool process = false;
  console.StartKeyTiming();
  Timed(report, "EditConferences", [&] {
    const EditorResult edited = EditConferences(
        {state.screen, state.run.conferences, state.run.tag_list, state.run.NewConferenceCount,
         state.run.DeletionsAllowed, state.program_keys, [this] { WriteMemoryFigure(state); },
         false, {}});
    state.run.ChangesMade = edited.changes_made;
    process = edited.process;
  });
  // Closes the sample of the key that ended the editor. Left open, it would run on until the next
  // key wait and take in the processing as well.
  console.StopKeyTiming();
  if (!process) throw std::runtime_error("the editor was left without processing");
  if (!state.run.ChangesMade) throw std::runtime_error("the editor reports no changes");
}

void BoardSession::Process(ChildReport& report) {
  // Declared first and so released last, after the plan and everything else in this function is
  // gone.
  DosFiles::Hold hold(state.run.files);  // as a whole run holds the board's directories
  // Making the plan is part of processing, as it was before the plan had a name.
  std::unique_ptr<const Plan> plan;
  Timed(report, "MakePlan", [&] {
    // A refusal comes back as a value, so the step throws it itself, with the reason in the
    // message.
    PlanMade made = MakePlan(state.run);
    if (made.refused) throw std::runtime_error("no plan: " + made.refused->message);
    plan = std::move(made.plan);
  });
  ListFrontEnd front(state, {});
  Timed(report, "PreflightCheck", [&] {
    return !CheckPlan(state.run, front, *plan,
                     [&](const std::filesystem::path& directory) { return state.run.files.HostDirectoryWritable(directory); });
  });
  // Whether another program holds a file of the board, in every directory of the plan.
  Timed(report, "LookForBoardUse", [&] {
    const BoardUse use = LookForBoardUse(state.run.files, *plan);
    if (use.in_use()) throw std::runtime_error("the board is in use: " + HolderLines(use).front());
  });
  // Counted after the timed look, so that this second walk through /proc is not part of its time.
  report.Set("look_processes", static_cast<double>(ProcessCount()));
  // A whole run reads its closing summary off the plan before the files change.
  RunPreview done;
  Timed(report, "PreviewRun", [&] { done = PreviewRun(*plan, state.run.files, false); });
  screen.console().HoldSignals(true);
  const std::optional<RunProblem> stopped = RunStepsAsOneUnit(state.run.files, *plan, front.StepProgress(), front,
                                                              [&](const char* name, const std::function<void()>& part) {
    // Called outside Timed, so the callback's own work is not charged to the part. PutBackPhase
    // uses it to end the process or to arm end_at_rename before the part starts.
    if (before_part) before_part(name);
    // Without LOG the log step does nothing, and has no line.
    if (std::string_view(name) == "WriteActionLog" && !state.run.settings.LogActions) {
      part();
    } else {
      Timed(report, name, part);
    }
  });
  // Released before `stopped` is examined, so a run that a step stopped does not keep signals held
  // while the exception travels up.
  screen.console().HoldSignals(false);
  if (stopped) throw std::runtime_error("a step stopped the run; TALVORN.ERR:\n" + ErrorFileText());
}

void BoardSession::Finish(ChildReport& report) {
  Timed(report, "ShowProcessComplete", [&] { ShowProcessComplete(state); });
  // FinishRun is called outside Timed, so it has no line in the report.
  if (const int code = FinishRun(state); code != 0) {
    throw std::runtime_error("the run ended with exit code " + std::to_string(code));
  }
  // OpenAndEdit cleared this flag, so an error seen here belongs to this run.
  if (state.errors_occurred) {
    throw std::runtime_error("the run reported errors; TALVORN.ERR:\n" + ErrorFileText());
  }
}

// Does not need OpenAndEdit first and records no figures for single steps; the caller times it
// from outside.
int BoardSession::RunWhole() { return RunTalvorn(state); }

}  // namespace talvorn::bench
