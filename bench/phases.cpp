/*
 * Each phase carries out one operation on a board, or compares two boards, and returns its figures
 * as a ChildReport; a check that fails throws, for RunInChild to turn into the report's error. The
 * phases that edit feed a key source to a BoardSession, and those using an EditPlan drive it with
 * PlanKeys. FloorPhase, KeysPhase and PlanKeysPhase stop once the editor is done, while RunPhase,
 * PutBackPhase and WholeRunPhase go on to process the board at `root`, so they change it.
 */
#include "phases.h"

#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "board_session.h"
#include "run/configuration.h"
#include "app/list/list_front_end.h"
#include "run/journal/recovery.h"
#include "floor.h"
#include "key_timing.h"
#include "sync_counter.h"

namespace talvorn::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The function holds a share of the PlanKeys, so copies of it all advance the same position in the
// plan, and a phase that keeps its own share can still ask how many waits came after F10.
BenchConsole::KeySource SourceOf(const std::shared_ptr<PlanKeys>& keys) {
  return [keys](const VideoBuffer& buffer) -> std::optional<KeyWord> { return keys->Next(buffer); };
}

// Called straight after the editor, so that a key that went astray stops the phase before figures
// are taken for the wrong edits.
void CheckPlanMade(const EditPlan& plan, const ListState& state) {
  const std::string wrong = CheckEdits(plan, state.run.conferences);
  if (!wrong.empty()) throw std::runtime_error("the edits were not made as planned: " + wrong);
}

std::string RelativeName(const fs::path& path, const fs::path& root) { return fs::relative(path, root).string(); }

bool SameBytes(const fs::path& a, const fs::path& b) {
  // Different sizes settle the answer without reading anything.
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  std::vector<char> block_a(size_t{1} << 20);
  std::vector<char> block_b(block_a.size());
  // The last read comes up short and ends the loop, but its bytes are still compared, because only
  // gcount() of them count. A file of 2.5 MiB is compared as 1, 1 and 0.5 MiB; one of exactly 2
  // MiB gets a third read of 0 bytes, which compares equal.
  while (in_a && in_b) {
    in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
    in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
    if (in_a.gcount() != in_b.gcount()) return false;
    if (!std::equal(block_a.begin(), block_a.begin() + in_a.gcount(), block_b.begin())) return false;
  }
  return true;
}

// Names are relative to `root`, so that two boards in different places can be matched. Directories
// are not listed, so an empty one makes no difference.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.insert(RelativeName(entry.path(), root));
  }
  return names;
}

}  // namespace

sample::BoardDescription LargeBoardDescription(const BoardSize& size, int users) {
  sample::BoardDescription layout;
  layout.conferences = size.conferences;
  layout.users = users;
  layout.security_levels = size.security_levels;
  layout.area_lines = size.area_lines;
  layout.tnet_blocks = size.tnet_blocks;
  layout.tomcat_lines = size.tomcat_lines;
  layout.sort = true;
  layout.describe_users = false;
  return layout;
}

ChildReport MakeBoardPhase(const fs::path& root, const sample::BoardDescription& layout) {
  ChildReport report;
  const auto start = Clock::now();
  const sample::SampleBoard board = sample::MakeSampleBoard(root, layout);
  // Recorded before the walk below, so adding up the file sizes is not part of the time.
  report.Step("make board", MillisecondsSince(start));
  report.Set("allusers_bytes", static_cast<double>(fs::file_size(board.HostPath(board.wildcat_dir + "ALLUSERS.DAT"))));
  uint64_t bytes = 0;
  uint64_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    bytes += entry.file_size();
    ++files;
  }
  report.Set("board_bytes", static_cast<double>(bytes));
  report.Set("board_files", static_cast<double>(files));
  return report;
}

ChildReport FloorPhase(const fs::path& root, const EditPlan& plan, int count) {
  ChildReport report;
  ChildReport editing;  // the floor's own reading and editing is not what is measured
  BoardSession session(root, SourceOf(std::make_shared<PlanKeys>(plan, count)));
  // The edits have to be made first, because the files a run rewrites depend on them. Process is
  // never called, so the run's own changes do not reach the board.
  session.OpenAndEdit(editing);
  CheckPlanMade(plan, session.state);
  MeasureFloor(FilesTheRunRewrites(session.state), report);
  return report;
}

ChildReport RunPhase(const fs::path& root, const EditPlan& plan, int count) {
  ChildReport report;
  const auto keys = std::make_shared<PlanKeys>(plan, count);
  BoardSession session(root, SourceOf(keys));
  session.OpenAndEdit(report);
  CheckPlanMade(plan, session.state);
  // The peak only ever rises, so peak_kib below is at least this large; if the two are equal,
  // processing needed no more memory than start-up and editing had.
  report.Set("peak_before_processing_kib", static_cast<double>(PeakResidentKiB()));

  // These starting values are taken after the editor, so the differences below leave out start-up
  // and editing. The rename, erase and create counts have no such baseline and cover the session
  // from its start.
  const SyncTally syncs_before = SyncsSoFar();
  const int pauses_before = session.console.pauses();
  const uint64_t presents_before = session.console.presents();
  session.Process(report);
  const SyncTally syncs_after = SyncsSoFar();
  // Read before Finish, so the completion window has no share in it.
  report.Set("peak_kib", static_cast<double>(PeakResidentKiB()));
  report.Set("run_fsyncs", static_cast<double>(syncs_after.calls - syncs_before.calls));
  report.Set("run_fsync_ms", static_cast<double>(syncs_after.nanoseconds - syncs_before.nanoseconds) / 1e6);
  report.Set("run_presents", static_cast<double>(session.console.presents() - presents_before));
  report.Set("run_renames", static_cast<double>(session.files.renames));
  report.Set("run_erases", static_cast<double>(session.files.erases));
  report.Set("run_creates", static_cast<double>(session.files.creates));
  const bool any_deleted = std::any_of(session.state.run.conferences.begin(), session.state.run.conferences.end(),
                                      [](const ConferenceEntry& entry) { return entry.Deleted; });
  // 1 when no conference is marked for deletion, otherwise 0.
  report.Set("users_in_place", any_deleted ? 0 : 1);

  session.Finish(report);
  // From F10 to the completion window: every window of processing and that one.
  report.Set("exploding_steps", static_cast<double>(session.console.pauses() - pauses_before));
  // PlanKeys answers every wait after F10 with Enter, so an unexpected error window would be
  // dismissed unnoticed; a count other than 1 gives it away.
  if (keys->waits_after_process() != 1) {
    throw std::runtime_error("processing waited for " + std::to_string(keys->waits_after_process()) +
                             " keys instead of the completion window's one");
  }
  std::vector<BenchConsole::KeySample> editing;
  for (const auto& sample : session.console.key_samples()) {
    // F10 leaves the editor, so its sample is kept out of the figures for editing keys.
    if (sample.key != kKeyF10) editing.push_back(sample);
  }
  SummariseKeys(editing, "edit", report);
  return report;
}

ChildReport PutBackPhase(const fs::path& root, const EditPlan& plan, int count, const KillPoint& point) {
  ChildReport report;
  // The run is cut short by ending its process, so it needs one of its own; this process stays
  // alive to do the recovery. The child's exit status is the only thing it hands back: 0 for ended
  // at the chosen point, 1 for anything else, including an exception or a run that went to its
  // end.
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    try {
      BoardSession session(root, SourceOf(std::make_shared<PlanKeys>(plan, count)));
      ChildReport ignored;
      session.OpenAndEdit(ignored);
      session.before_part = [&](const char* part) {
        if (point.part != part) return;
        // With 0 the process ends before the part has done anything.
        if (point.renames_into == 0) ::_exit(0);
        // The counter runs over the whole session, so the target is set from its present value.
        // With 12 renames done and renames_into at 3, end_at_rename becomes 15: three more renames
        // complete and the process ends just before the next.
        session.files.end_at_rename = session.files.renames + point.renames_into;
      };
      session.Process(ignored);
    } catch (...) {
    }
    ::_exit(1);  // never cut short: the point was not reached
  }
  int status = 0;
  // A child killed by a signal fails WIFEXITED, so a real crash is not mistaken for the planned
  // cut.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the run was not cut short " + point.what);
  }
  // The next start, as the program makes it: TALVORN.CFG read, nothing else. Its own
  // start-up would put the board back here; the bench times that part alone.
  BoardSession start(root, {});
  BoardRun& run = start.state.run;
  std::optional<TextReader> configuration = run.files.OpenText(run.own_files().configuration);
  if (!configuration) throw std::runtime_error("TALVORN.CFG cannot be opened");
  (void)ReadConfigurationLines(*configuration, run.settings, run.files.drives());
  // WildCatDir comes from the lines just read, so this cannot move above them, and the recovery
  // below works on the same directory.
  run.files.SetBoard(run.settings.WildCatDir, {run.own_files().configuration});
  const auto began = std::chrono::steady_clock::now();
  const StartRecovery recovery = FinishUnfinishedJournals(run.files, run.settings.WildCatDir);
  report.Set("put_back_ms", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  // A run that was cut short is expected to leave something to restore, so finding nothing counts
  // as a failure, not as a quick success.
  if (!recovery.restoration) throw std::runtime_error("nothing was put back " + point.what);
  report.Set("restored", static_cast<double>(recovery.restoration->restored.size()));
  report.Set("removed", static_cast<double>(recovery.restoration->removed.size()));
  // Every file has to be accounted for; one that was left or is missing would make the time that
  // of an incomplete recovery.
  if (!recovery.restoration->left.empty() || !recovery.restoration->missing.empty()) {
    throw std::runtime_error("putting back left files " + point.what);
  }
  return report;
}

ChildReport WholeRunPhase(const fs::path& root, const EditPlan& plan, int count) {
  ChildReport report;
  const auto keys = std::make_shared<PlanKeys>(plan, count);
  BoardSession session(root, SourceOf(keys));
  // RunTalvorn contains the editor, so timing has to be on before it starts. The sample for F10
  // then lasts from handing out that key until the next key wait.
  session.console.StartKeyTiming();
  const auto start = Clock::now();
  const int exit_code = session.RunWhole();
  report.Step("RunTalvorn", MillisecondsSince(start));
  session.console.StopKeyTiming();
  report.Set("exit_code", exit_code);
  report.Set("peak_kib", static_cast<double>(PeakResidentKiB()));
  if (exit_code != 0) throw std::runtime_error("RunTalvorn ended with exit code " + std::to_string(exit_code));
  const std::string errors = session.ErrorFileText();
  if (!errors.empty()) throw std::runtime_error("the run reported errors; TALVORN.ERR:\n" + errors);
  for (const auto& sample : session.console.key_samples()) {
    if (sample.key != kKeyF10) continue;
    // The sample is in microseconds: 2,500,000 becomes 2500 ms. PlanKeys sends F10 once, so one
    // sample is expected to match.
    report.Set("f10_to_complete_ms", sample.wall_us / 1000.0);
    report.Set("exploding_steps", sample.pauses);
  }
  if (!report.Has("f10_to_complete_ms")) throw std::runtime_error("the run never reached the completion window");
  return report;
}

ChildReport KeysPhase(const fs::path& root, int count) {
  // The same script a few times over, each key's figure the least of its runs: a key's
  // work is the same every time, while a virtual machine's hiccups are not.
  constexpr int kRounds = 3;
  ChildReport report;
  const std::vector<KeyWord> script = ResponsivenessKeys(count);
  std::vector<BenchConsole::KeySample> least;
  for (int round = 0; round < kRounds; ++round) {
    // Declared inside the loop so that each round starts from the first key, and before the
    // session so that it outlives the key source that refers to it.
    size_t next = 0;
    BoardSession session(root, [&](const VideoBuffer&) -> std::optional<KeyWord> {
      if (next == script.size()) throw std::runtime_error("the key script ran out before the editor ended");
      return script[next++];
    });
    // The step times are thrown away; only the key samples matter here.
    ChildReport steps;
    session.OpenAndEdit(steps);
    const auto& samples = session.console.key_samples();
    if (round == 0) {
      least = samples;
      continue;
    }
    // Samples are paired by index below, which makes sense only if each round recorded the same
    // number of keys.
    if (samples.size() != least.size()) throw std::runtime_error("the key script ran differently in another round");
    for (size_t i = 0; i < samples.size(); ++i) {
      // The two minimums are independent and may come from different rounds: CPU times of 40, 35
      // and 38 with wall times of 50, 61 and 47 give 35 and 47.
      least[i].cpu_us = std::min(least[i].cpu_us, samples[i].cpu_us);
      least[i].wall_us = std::min(least[i].wall_us, samples[i].wall_us);
    }
  }
  SummariseKeys(least, "keys", report);
  report.Set("keys_rounds", kRounds);
  return report;
}

ChildReport PlanKeysPhase(const fs::path& root, const EditPlan& plan, int count, const fs::path& keys_out) {
  ChildReport report;
  BoardSession session(root, SourceOf(std::make_shared<PlanKeys>(plan, count)));
  session.OpenAndEdit(report);
  CheckPlanMade(plan, session.state);
  std::ofstream out(keys_out, std::ios::trunc);
  // The session stops after the editor, so the keys read end with F10. The Enter added below
  // answers the completion window, which is never reached here.
  for (const std::string& name : TmuxKeyNames(session.console.keys_read())) out << name << '\n';
  out << "Enter\n";
  out.close();
  // Tested after the close, because buffered output may fail only when it is flushed.
  if (!out) throw std::runtime_error("cannot write " + keys_out.string());
  // The 1 is the added Enter.
  report.Set("keys", static_cast<double>(session.console.keys_read().size() + 1));
  return report;
}

ChildReport CompareBoardsPhase(const fs::path& a, const fs::path& b) {
  const std::set<std::string> names_a = FilesUnder(a);
  const std::set<std::string> names_b = FilesUnder(b);
  std::vector<std::string> differing;
  // Talvorn's own files: the lock, the journal and the undo data (their identities and
  // stamps differ from board to board).
  const auto own = [](const std::string& name) {
    // Each component of the path is tested, so files inside a directory with such a name are left
    // out along with the directory. The prefix tests accept any ending after JN or UN.
    for (const auto& part : fs::path(name)) {
      const std::string text = part.string();
      if (text == "TALVORN.LCK" || text.starts_with("TALVORN.JN") || text.starts_with("TALVORN.UN")) return true;
    }
    return false;
  };
  for (const std::string& name : names_a) {
    // TALVORN.CFG is left out of the byte comparison.
    if (fs::path(name).filename() == "TALVORN.CFG" || own(name)) continue;
    // Tested before SameBytes, which asks for the size of both files and would throw if one did
    // not exist.
    if (names_b.count(name) == 0) {
      differing.push_back(name + " (only in the first)");
    } else if (!SameBytes(a / name, b / name)) {
      differing.push_back(name);
    }
  }
  // Files in both boards were compared in the first pass, so this one only looks for names the
  // first board lacks.
  for (const std::string& name : names_b) {
    if (own(name)) continue;
    if (names_a.count(name) == 0) differing.push_back(name + " (only in the second)");
  }
  ChildReport report;
  // The count is taken before the list is moved into the notes, which leaves `differing` with no
  // dependable contents.
  report.Set("differing_files", static_cast<double>(differing.size()));
  report.notes = std::move(differing);
  return report;
}

}  // namespace talvorn::bench
