// talvorn_bench: the speed and memory of whole processing runs on a board at the
// program's limits, compared with what copying the files a run rewrites costs on the
// same disk. `talvorn_bench --help` lists the options.
#include <CLI/CLI.hpp>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_report.h"
#include "edit_plan.h"
#include "key_timing.h"
#include "long_line.h"
#include "phases.h"

namespace talvorn::bench {
namespace {

namespace fs = std::filesystem;

// Figures in KiB are divided by 1024 to reach MiB, so this is needed just where a byte count is
// turned into MiB.
constexpr double kMiB = 1024.0 * 1024.0;
// The largest processing time that passes, as a multiple of the floor: with a floor of 400 ms a
// run may take up to 600 ms, that figure included.
constexpr double kFloorRatioTarget = 1.5;
constexpr double kPeakTargetMiB = 32.0;
// A fraction, not a percentage: 0.10 allows configuration 3's peak to differ from configuration
// 1's by a tenth, in either direction.
constexpr double kPeakGrowthTarget = 0.10;
constexpr double kKeyTargetUs = 1000.0;
// Half a second is what the "well under a second" in the put-back target's text is held to, and
// the slowest of the kill points is the one compared with it.
constexpr double kPutBackTargetMs = 500.0;
constexpr double kLookTargetMs = 100.0;

// The defaults describe a full benchmark with no arguments. ParseOptions fills this in and Bench
// keeps its own copy. An empty prepare_dir and whole_run_dir mean that neither helper mode was
// asked for, and main then runs the benchmark proper.
struct Options {
  BoardSize size;
  int users = 20000;
  int more_users = 40000;
  fs::path base;
  bool keep = false;
  bool crosscheck = true;
  bool strict = false;
  // A set, so a number given twice on the command line is measured as one configuration, and the
  // order given has no effect: Run goes through its own table in order.
  std::set<int> configurations = {1, 2, 3};
  // Each configuration is measured this many times, on a new board each time; its
  // targets take the run of the median ratio (a virtual machine's disk and CPU vary
  // from one run to the next).
  int runs = 3;
  // Helper modes for bench/terminal_check.sh.
  fs::path prepare_dir;
  fs::path keys_out;
  fs::path whole_run_dir;
  bool deletions = true;
  uint64_t long_line_mib = 1024;
};

// One row of Run's table. The number is more than a label: 1 is also the configuration that
// carries the key timing, the put-backs, the look target and the cross-check, and 1 and 3 are
// compared for memory growth.
struct Configuration {
  int number;
  int users;
  bool deletions;
  std::string what;
};

constexpr const char* kDescription =
    "Makes a large board in a temporary directory and measures whole processing runs on it.\n"
    "Configurations: 1 delete 10, clear 5, move 20 (ALLUSERS.DAT rebuilt); 2 clear 5, move 20\n"
    "(ALLUSERS.DAT rewritten in place); 3 as 1 with twice the users (memory must not grow).\n"
    "--prepare and --whole-run are the modes bench/terminal_check.sh uses.";

// None when the command line has been answered (--help).
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  // A TMPDIR that is set but empty counts as unset; otherwise the boards would land in a path
  // relative to the current directory.
  const char* tmp = std::getenv("TMPDIR");
  options.base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
  std::vector<int> configurations;
  // Optional so that "not given" differs from "given the default value". That lets --quick set its
  // own sizes and still be overridden: --quick alone means 2000 users, --quick --users 5000 means
  // 5000 and, for configuration 3, 10000.
  std::optional<int> users;
  std::optional<int> conferences;
  bool quick = false;
  bool no_crosscheck = false;
  bool no_deletions = false;

  CLI::App app(kDescription, "talvorn_bench");
  app.add_option("--config", configurations, "Run configuration N only (1, 2 or 3; may be repeated)")
      ->check(CLI::Range(1, 3));
  app.add_option("--users", users, "Users of configurations 1 and 2 (default 20000; 3 has twice as many)");
  app.add_option("--conferences", conferences, "Conferences (default 1000)")->check(CLI::Range(100, 1000));
  app.add_flag("--quick", quick, "A small board (200 conferences, 2000 users) to try the benchmark out");
  app.add_option("--dir", options.base, "Make the boards under DIR (default: $TMPDIR or /tmp)");
  app.add_flag("--keep", options.keep, "Keep the boards");
  app.add_flag("--no-crosscheck", no_crosscheck, "Skip the run through RunTalvorn on a twin board");
  app.add_flag("--strict", options.strict, "Exit with 1 when a target is missed");
  // The lower bound matters beyond parsing: Run calls runs.back() after its loop and takes a
  // median, both of which need at least one run.
  app.add_option("--runs", options.runs, "Measure each configuration N times and judge the median (default 3)")
      ->check(CLI::Range(1, 9));
  app.add_option("--prepare", options.prepare_dir,
                 "Make configuration 1's board in DIR and write the keys of its edits (needs --keys-out)");
  app.add_option("--keys-out", options.keys_out, "Where --prepare writes the keys");
  app.add_option("--whole-run", options.whole_run_dir,
                 "Process a prepared board through RunTalvorn and print its figures");
  app.add_flag("--no-deletions", no_deletions, "With --prepare or --whole-run: edits without deletions");
  app.add_option("--long-line-mib", options.long_line_mib,
                 "The one-line AREAS.BBS's length in MiB (default 1024; 0 skips it)");
  // CLI11 reports --help by throwing as well, with exit code 0. That case prints the help and
  // returns nothing, so main ends with 0. Other parse errors become an invalid_argument, which
  // main prints to stderr before ending with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& stop) {
    if (stop.get_exit_code() == 0) {
      app.exit(stop);
      return std::nullopt;
    }
    throw std::invalid_argument(std::string(stop.what()) + " (see --help)");
  }

  // The presets go first and the explicit sizes after them, so --users and --conferences win over
  // --quick. The number of runs has no such second step: with --quick it is 1 whatever --runs
  // said.
  if (quick) {
    options.runs = 1;
    // The order is that of BoardSize's fields: conferences, security levels, area lines, TNET
    // blocks, TOMCAT lines. The 60 blocks keep the proportion of three for ten conferences used
    // below.
    options.size = BoardSize{200, 20, 200, 60, 200};
    options.users = 2000;
    options.more_users = 4000;
  }
  // Configuration 3 has to keep exactly twice the users of configuration 1, or the memory growth
  // target would compare the wrong sizes.
  if (users) {
    options.users = *users;
    options.more_users = 2 * *users;
  }
  // The configuration files grow with the conferences so the board stays in proportion: 250
  // conferences give 250 area lines, 250 TOMCAT lines and 250 * 3 / 10 = 75 TNET blocks. The
  // multiplication comes first because the division drops the remainder. Security levels are left
  // alone.
  if (conferences) {
    options.size.conferences = *conferences;
    options.size.area_lines = *conferences;
    options.size.tomcat_lines = *conferences;
    options.size.tnet_blocks = *conferences * 3 / 10;
  }
  // With no --config the default of all three stays.
  if (!configurations.empty()) options.configurations = {configurations.begin(), configurations.end()};
  options.crosscheck = !no_crosscheck;
  options.deletions = !no_deletions;
  return options;
}

// Formats one double a call, which is why lines with several figures are chained from several
// calls and counts are printed with %.0f. The buffer holds 63 characters and the end mark; longer
// text is cut, so long wording belongs outside the format.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Pads on the right and does not shorten: text already at or over the width comes back whole and
// pushes the following column along.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Decimal megabytes, a million bytes each, for file sizes. Memory figures are in MiB, so the two
// units are not to be compared directly.
std::string Mb(double bytes) { return Format("%.1f MB", bytes / 1e6); }

// Named in the report because the floor and the fsync times depend on it: figures taken on a file
// system in memory say nothing about a disk.
std::string FileSystemOf(const fs::path& dir) {
  struct statfs info{};
  if (::statfs(dir.c_str(), &info) != 0) return "unknown file system";
  // The cast makes the type unsigned before the comparison. Where the field is a signed 32-bit
  // number, a value such as btrfs's would otherwise be negative and match no case.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs (memory: fsync costs nothing there)";
    case 0x794C7630: return "overlayfs";
    default: return Format("file system type 0x%lx", static_cast<double>(info.f_type));
  }
}

std::string MachineLine() {
  std::string line = std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs";
  utsname name{};
  // If the kernel's release can't be read, the line simply ends after the CPU count.
  if (::uname(&name) == 0) line += ", Linux " + std::string(name.release);
  return line;
}

void PrintError(const std::string& phase, const ChildReport& report) {
  std::cout << "  ERROR in " << phase << ": " << report.error << "\n";
}

void PrintNotes(const ChildReport& report, const std::string& prefix, const std::string& indent) {
  for (const std::string& note : report.notes) {
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. With the prefix "keys", a note "keys: text" is printed as "text"; the 2 skips the
    // colon and the space. Other notes are passed over.
    if (note.rfind(prefix + ": ", 0) == 0) std::cout << indent << note.substr(prefix.size() + 2) << "\n";
  }
}

// The run's steps, one a line, with the processing total; returns that total (the steps
// from MakePlan up to the completion window).
double PrintSteps(const ChildReport& run) {
  std::cout << "  step                        time        CPU  pages    fsync\n";
  double processing = 0;
  bool in_processing = false;
  // The steps are recognised by name and taken in the order they were reported. The total depends
  // on MakePlan and ShowProcessComplete being spelt as the run reports them: without the first,
  // nothing is added and the total is 0.
  for (const auto& [name, ms] : run.steps) {
    if (name == "MakePlan") {
      in_processing = true;
      std::cout << "  -- processing (after F10) --\n";
    }
    // The completion window ends the table before its own time is added, so the total covers
    // processing alone. F10ToComplete is the sum that includes it.
    if (name == "ShowProcessComplete") {
      std::cout << "  --\n  processing total       " << Format("%9.1f ms", processing) << "\n";
      break;
    }
    // Comes after the MakePlan test, so MakePlan's own time counts. Steps of 2, 3 and 5 ms from
    // MakePlan on, followed by the completion window, give a total of 10 ms.
    if (in_processing) processing += ms;
    std::cout << "  " << Padded(name, 22) << Format("%9.1f ms", ms);
    // Editing is many keys rather than one piece of work, so its line shows figures per key in
    // place of the CPU, page and fsync columns, and the continue skips those columns. The worst
    // key travels as a plain number in the report and is turned back into a KeyWord for its name.
    if (name == "EditConferences") {
      std::cout << Format("  (%.0f keys, the screen update per key", run.Get("edit_keys"))
                << Format(" %.1f us on average,", run.Get("edit_avg_cpu_us"))
                << Format(" %.1f us at worst, ", run.Get("edit_max_cpu_us"))
                << KeyName(static_cast<KeyWord>(run.Get("edit_worst_key")))
                << Format(" as key %.0f)\n", run.Get("edit_worst_index"));
      continue;
    }
    // Figures for a single step are stored under the kind and the step's name joined by a colon,
    // such as "cpu_ms:MakePlan". The fsync column is left blank for a step that made none.
    std::cout << Format(" %8.1f ms", run.Get("cpu_ms:" + name)) << Format(" %6.0f", run.Get("faults:" + name));
    if (run.Get("fsyncs:" + name) > 0) {
      std::cout << Format(" %6.0f in", run.Get("fsyncs:" + name)) << Format(" %.1f ms", run.Get("fsync_ms:" + name));
    }
    std::cout << "\n";
  }
  return processing;
}

// The floor's line; returns the floor. It includes flushing to the disk only when the
// run flushes.
double PrintFloor(const ChildReport& floor, bool run_syncs) {
  // Three separate costs: flushing the copied files, the directories they were copied into, and
  // the directories of the renames. They are summed even when the floor leaves them out, because
  // the closing note then tells how much they would add.
  const double syncs = floor.Get("floor_fsync_ms") + floor.Get("floor_copy_dir_sync_ms") +
                       floor.Get("floor_rename_dir_sync_ms");
  // With 300 ms of copying, 100 ms of renaming and 250 ms of flushing, the floor is 650 ms for a
  // run that flushes and 400 ms for one that doesn't. Charging flushes the run never made would
  // make its ratio look better than it is.
  const double floor_ms = floor.Get("floor_copy_ms") + floor.Get("floor_rename_ms") + (run_syncs ? syncs : 0);
  std::cout << "  floor                  " << Format("%9.1f ms", floor_ms) << "  (copying "
            << Format("%.0f files, ", floor.Get("floor_files")) << Mb(floor.Get("floor_bytes"))
            << Format(": %.1f ms", floor.Get("floor_copy_ms"));
  if (run_syncs) {
    std::cout << Format(" + fsync %.1f ms", floor.Get("floor_fsync_ms"))
              << Format(" + directories %.1f ms", floor.Get("floor_copy_dir_sync_ms"));
  }
  std::cout << Format("; renaming %.0f message files twice: ", floor.Get("floor_renamed_files"))
            << Format("%.1f ms", floor.Get("floor_rename_ms"));
  if (run_syncs) std::cout << Format(" + directories %.1f ms", floor.Get("floor_rename_dir_sync_ms"));
  std::cout << ")\n";
  if (!run_syncs) {
    std::cout << "  (the run made no fsync, so the floor has none; with them it would be "
              << Format("%.1f ms more)\n", syncs);
  }
  return floor_ms;
}

// From F10 to the completion window: the processing steps and the window itself.
double StepMs(const ChildReport& run, const std::string& step) {
  // The first step of that name decides; a name that isn't among the steps gives 0, not an error.
  for (const auto& [name, ms] : run.steps) {
    if (name == step) return ms;
  }
  return 0;
}

// Sums from MakePlan to the last step reported, the completion window included, so it is a little
// more than PrintSteps' total. Crosscheck prints it beside f10_to_complete_ms, which covers the
// same stretch when the run goes through RunTalvorn.
double F10ToComplete(const ChildReport& run) {
  double sum = 0;
  bool on = false;
  for (const auto& [name, ms] : run.steps) {
    on = on || name == "MakePlan";
    if (on) sum += ms;
  }
  return sum;
}

// One line of the closing table. The verdict is settled when the target is added; the figure is
// text for the reader and is not judged again.
struct Target {
  std::string what;
  std::string figure;
  bool pass;
};

// What a configuration measured, for the targets.
struct Measured {
  // Stays false until RunConfiguration has reached its end, so an early return hands back a result
  // that Run leaves out of the targets.
  bool ok = false;
  double total_ms = 0;
  double floor_ms = 0;
  double peak_kib = 0;
  double edit_max_cpu_us = 0;
};

// Holds the state of one invocation. Run, Prepare and WholeRun are alternatives, and each sets
// scratch_ before it starts a child, since RunInChild is given that directory. Phases work in
// children and come back as reports; this class prints them and gathers targets. A missed target
// and a phase that failed are kept apart, because they lead to different exit codes.
class Bench {
 public:
  explicit Bench(Options options) : options_(std::move(options)) {}

  int Run();
  int Prepare();
  int WholeRun();

 private:
  // `first`: the first run of the configuration, which also times the editor's keys and
  // makes the cross-check.
  Measured RunConfiguration(const Configuration& configuration, bool first);
  void RunKeys(const fs::path& root);
  void RunPutBacks(const fs::path& root, const EditPlan& plan, int count);
  void RunLongLine();
  void Crosscheck(const fs::path& root, const sample::BoardDescription& layout, const EditPlan& plan,
                  const ChildReport& run);
  fs::path MakeScratch();
  bool MakeBoard(const fs::path& root, const sample::BoardDescription& layout, ChildReport* made);

  Options options_;
  fs::path scratch_;
  std::vector<Target> targets_;
  // Empty until RunKeys succeeds. It stays empty when configuration 1 isn't measured, and Run then
  // leaves the key target out rather than judging a zero.
  std::optional<double> keys_max_cpu_us_;
  bool failed_ = false;  // a phase did not complete
};

fs::path Bench::MakeScratch() {
  fs::create_directories(options_.base);
  // The process id keeps benchmarks running at the same time apart. An id can be used again, so a
  // directory left under the same name is removed first. The path is made absolute so it doesn't
  // depend on the current directory.
  scratch_ = fs::absolute(options_.base / ("talvorn-bench-" + std::to_string(::getpid()))).lexically_normal();
  fs::remove_all(scratch_);
  fs::create_directories(scratch_);
  return scratch_;
}

bool Bench::MakeBoard(const fs::path& root, const sample::BoardDescription& layout, ChildReport* made) {
  // Whatever is at root is deleted first, so each measurement starts from a new board and not from
  // one already processed. This also holds for the directory given to --prepare.
  fs::remove_all(root);
  ChildReport report = RunInChild([&] { return MakeBoardPhase(root, layout); }, scratch_);
  if (!report.ok()) {
    PrintError("making the board", report);
    failed_ = true;
    return false;
  }
  // Callers that don't need the figures pass null. On failure `made` is left as it was.
  if (made != nullptr) *made = report;
  return true;
}

Measured Bench::RunConfiguration(const Configuration& configuration, bool first) {
  Measured measured;
  const int count = options_.size.conferences;
  // The layout and the plan depend only on the sizes, the users and the deletions, so Crosscheck
  // can make an equal board from the same layout and apply the same plan to it.
  const sample::BoardDescription layout = LargeBoardDescription(options_.size, configuration.users);
  const EditPlan plan = MakeEditPlan(count, configuration.deletions);
  const fs::path root = scratch_ / ("board-" + std::to_string(configuration.number));

  std::cout << "\nConfiguration " << configuration.number << ": " << configuration.users << " users; "
            << configuration.what << "\n";
  ChildReport made;
  // MakeBoard has already printed the error and set failed_; the result goes back with ok still
  // false.
  if (!MakeBoard(root, layout, &made)) return measured;
  // The first step the board phase reports is taken as the time of making it, in milliseconds, so
  // that phase has to report at least one step.
  std::cout << "  board made in " << Format("%.1f s", made.steps.front().second / 1000) << ": "
            << Format("%.0f files, ", made.Get("board_files")) << Mb(made.Get("board_bytes"))
            << ", ALLUSERS.DAT " << Mb(made.Get("allusers_bytes")) << "\n";

  // These two come before the processing run because they need an unprocessed board. PutBackPhase
  // leaves the board as before the run, so the measurements after it start from the same files.
  // Once for each benchmark is enough, hence only the first run of configuration 1.
  if (configuration.number == 1 && first) {
    RunKeys(root);
    RunPutBacks(root, plan, count);
  }

  ::sync();
  // The floor is measured on the board before the run rewrites its files. The sync ahead of this
  // phase, and the one ahead of the run, writes out what earlier phases left in memory, so that
  // their pending writes aren't charged to the phase being timed.
  const ChildReport floor = RunInChild([&] { return FloorPhase(root, plan, count); }, scratch_);
  if (!floor.ok()) {
    PrintError("measuring the floor", floor);
    failed_ = true;
    return measured;
  }
  ::sync();
  const ChildReport run = RunInChild([&] { return RunPhase(root, plan, count); }, scratch_);
  if (!run.ok()) {
    PrintError("the processing run", run);
    failed_ = true;
    return measured;
  }

  const double processing = PrintSteps(run);
  // What the run itself did decides whether the floor includes flushing, which is why the floor is
  // printed after the run although it was measured before.
  const double floor_ms = PrintFloor(floor, run.Get("run_fsyncs") > 0);
  const double ratio = floor_ms > 0 ? processing / floor_ms : 0;
  std::cout << "  total / floor          " << Format("%9.2f", ratio) << "\n";
  const double look_ms = StepMs(run, "LookForBoardUse");
  std::cout << "  one look for other programs on the board " << Format("%.1f ms", look_ms)
            << Format(" (%.0f processes, every directory of the plan)\n", run.Get("look_processes"));
  if (configuration.number == 1 && first) {
    targets_.push_back({"one look for other programs on the board < 100 ms",
                        Format("%.1f ms", look_ms) + Format(" with %.0f processes", run.Get("look_processes")),
                        look_ms < kLookTargetMs});
  }
  std::cout << "  the run's file work     " << Format("%.0f fsync", run.Get("run_fsyncs"))
            << Format(" (%.1f ms),", run.Get("run_fsync_ms")) << Format(" %.0f renames,", run.Get("run_renames"))
            << Format(" %.0f erases,", run.Get("run_erases")) << Format(" %.0f files created", run.Get("run_creates"))
            << "; ALLUSERS.DAT " << (run.Get("users_in_place") > 0 ? "rewritten in place" : "rebuilt") << "\n";
  // Each exploding-window step is counted as a 15 ms pause, so 20 steps print as 300 ms. The
  // figure is for the reader only and enters no target.
  std::cout << "  screen                  " << Format("%.0f frames presented during processing; ", run.Get("run_presents"))
            << Format("%.0f exploding-window steps", run.Get("exploding_steps"))
            << Format(" (%.0f ms of pauses in a terminal)\n", run.Get("exploding_steps") * 15);
  std::cout << "  peak resident memory   " << Format("%9.1f MiB", run.Get("peak_kib") / 1024)
            << Format("  (%.1f MiB before processing)\n", run.Get("peak_before_processing_kib") / 1024);

  // Has to stand between the run and the removal of the board: the comparison reads this board in
  // its processed state.
  if (configuration.number == 1 && first && options_.crosscheck) Crosscheck(root, layout, plan, run);
  if (!options_.keep) fs::remove_all(root);

  measured.ok = true;
  measured.total_ms = processing;
  measured.floor_ms = floor_ms;
  measured.peak_kib = run.Get("peak_kib");
  measured.edit_max_cpu_us = run.Get("edit_max_cpu_us");
  return measured;
}

void Bench::RunKeys(const fs::path& root) {
  const ChildReport keys = RunInChild([&] { return KeysPhase(root, options_.size.conferences); }, scratch_);
  if (!keys.ok()) {
    PrintError("timing the editor's keys", keys);
    failed_ = true;
    return;
  }
  std::cout << "  editor on " << options_.size.conferences << " conferences, "
            << Format("%.0f keys: ", keys.Get("keys_keys"))
            << Format("screen update per key %.1f us on average, ", keys.Get("keys_avg_cpu_us"))
            << Format("%.1f us at the 99th percentile, ", keys.Get("keys_p99_cpu_us"))
            << Format("%.1f us at worst", keys.Get("keys_max_cpu_us"))
            << Format(" (CPU time, each key the least of %.0f rounds;", keys.Get("keys_rounds"))
            << Format(" wall clock at worst %.1f us)\n", keys.Get("keys_max_wall_us"));
  PrintNotes(keys, "keys", "    ");
  // Kept in a member because the target is added much later, in Run, together with the worst key
  // of the processing runs.
  keys_max_cpu_us_ = keys.Get("keys_max_cpu_us");
}

// A run killed at a sample of points, and the next start putting the board back: what it
// costs follows what the run did, not what the board holds.
void Bench::RunPutBacks(const fs::path& root, const EditPlan& plan, int count) {
  // Each point names the part of processing at which to stop and how many renames into it, with 0
  // meaning before the part begins. The points share one board, which works because each put-back
  // returns it to its state before the run.
  const std::vector<KillPoint> points = {
      {"early (after CONFDESC.DAT)", "UpdateMakewild", 0},
      {"in the user file", "UpdateAllUsers", 2},
      {"in the message base (4,000 renames in)", "UpdateMessageBase", 4000},
      {"at the commit", "JournalCommit", 0},
  };
  std::cout << "  putting back a run killed ...\n";
  double worst = 0;
  for (const KillPoint& point : points) {
    ::sync();
    const ChildReport report = RunInChild([&] { return PutBackPhase(root, plan, count, point); }, scratch_);
    if (!report.ok()) {
      PrintError("putting back a run killed " + point.what, report);
      failed_ = true;
      // Ends the series without adding the target, so no verdict rests on some of the points only;
      // failed_ makes Run return 2.
      return;
    }
    worst = std::max(worst, report.Get("put_back_ms"));
    std::cout << "    " << Padded(point.what, 42) << Format("%8.1f ms", report.Get("put_back_ms"))
              << Format("  (%.0f files restored, ", report.Get("restored"))
              << Format("%.0f of the run's removed)\n", report.Get("removed"));
  }
  targets_.push_back({"putting back a run killed anywhere well under a second", Format("%.0f ms at worst", worst),
                      worst < kPutBackTargetMs});
}

void Bench::Crosscheck(const fs::path& root, const sample::BoardDescription& layout, const EditPlan& plan,
                       const ChildReport& run) {
  const fs::path twin = scratch_ / "board-1-twin";
  // The first board has been processed by now, so the other route needs a new one made from the
  // same layout. The two can then differ only through how they were processed.
  if (!MakeBoard(twin, layout, nullptr)) return;
  ::sync();
  const ChildReport whole =
      RunInChild([&] { return WholeRunPhase(twin, plan, options_.size.conferences); }, scratch_);
  if (!whole.ok()) {
    PrintError("the run through RunTalvorn", whole);
    failed_ = true;
  } else {
    // In a child too: the parent stays small, since every later phase starts as its copy.
    const ChildReport compared = RunInChild([&] { return CompareBoardsPhase(root, twin); }, scratch_);
    // Each note stands for one differing file, so an empty list is what agreement looks like.
    if (!compared.ok()) PrintError("comparing the boards", compared);
    const std::vector<std::string>& differing = compared.notes;
    std::cout << "  through RunTalvorn      " << Format("%.1f ms from F10 to the completion window", whole.Get("f10_to_complete_ms"))
              << Format(" (step by step: %.1f ms);", F10ToComplete(run))
              << (differing.empty() ? " the two boards agree byte for byte\n"
                                    : " the boards DIFFER in " + std::to_string(differing.size()) + " files:\n");
    // At most ten names are printed; the line above gives the full number.
    for (size_t i = 0; i < differing.size() && i < 10; ++i) std::cout << "    " << differing[i] << "\n";
    // A difference counts as a failed phase rather than a missed target, so it changes the exit
    // code even without --strict. A comparison that didn't finish counts the same.
    if (!differing.empty() || !compared.ok()) failed_ = true;
  }
  if (!options_.keep) fs::remove_all(twin);
}

// One AREAS.BBS line of a gigabyte: memory must not follow the line's length.
void Bench::RunLongLine() {
  if (options_.long_line_mib == 0) return;
  // Shifting by 20 turns MiB into bytes: 1024 becomes 1,073,741,824.
  const uint64_t bytes = options_.long_line_mib << 20;
  std::cout << "\nOne-line AREAS.BBS of " << options_.long_line_mib << " MiB, rewritten with SORT\n";
  const fs::space_info space = fs::space(scratch_);
  // The source is sparse; the rewritten file is not.
  if (space.available < bytes + (uint64_t{256} << 20)) {
    // The check asks for the line's full length and 256 MiB beyond it, so the default needs 1280
    // MiB free. Skipping is not a failure: no target is added and failed_ stays as it was.
    std::cout << "  skipped: " << Format("%.0f MiB", static_cast<double>(space.available) / kMiB)
              << " free where the boards are made\n";
    return;
  }
  const fs::path root = scratch_ / "long-line";
  const ChildReport report = RunInChild([&] { return LongLinePhase(root, bytes); }, scratch_);
  // Removed before the report is looked at, so the space comes back after a failure too. This
  // directory goes even with --keep.
  fs::remove_all(root);
  if (!report.ok()) {
    std::cout << "  ERROR: " << report.error << "\n";
    failed_ = true;
    return;
  }
  const double ms = report.steps.empty() ? 0 : report.steps.front().second;
  const double peak_mib = report.Get("peak_kib") / 1024;
  // The written file must be exactly two bytes longer than the line. Low memory use would mean
  // nothing if part of the line had been dropped, so a wrong length sets failed_.
  const bool whole = report.Get("written_bytes") == report.Get("line_bytes") + 2;
  std::cout << "  UpdateMailerFiles      " << Format("%9.1f ms", ms)
            << Format("  (%.0f MiB/s)\n", static_cast<double>(options_.long_line_mib) / (ms / 1000))
            << "  peak resident memory   " << Format("%9.1f MiB", peak_mib) << "\n"
            << "  the line written whole " << (whole ? "yes" : "NO") << "\n";
  if (!whole) failed_ = true;
  targets_.push_back({"one-line AREAS.BBS: peak resident memory < 32 MiB", Format("%.1f MiB", peak_mib),
                      peak_mib < kPeakTargetMiB});
}

int Bench::Run() {
  MakeScratch();
  const BoardSize& size = options_.size;
  std::cout << "Talvorn benchmark\n"
            << "  board: " << size.conferences << " conferences, " << size.security_levels
            << " security levels, message files for every conference, AREAS.BBS of " << size.area_lines
            << " lines with SORT,\n         TNET.CFG of " << size.tnet_blocks << " blocks, TOMCAT.CFG of "
            << size.tomcat_lines << " lines\n"
            << "  boards made in " << scratch_.string() << " (" << FileSystemOf(scratch_)
            << "); the floor is measured there too\n"
            << "  machine: " << MachineLine() << "\n"
            << "  processing = MakePlan, PreflightCheck, PreviewRun (the closing summary), the journal, the updaters\n"
            << "  and WriteActionLog, timed one by one in the run sequence's order with the scripted console;\n"
            << "  the floor = copying the files the run rewrites\n"
            << "  plus renaming the message files it renames (twice each), with fsync when the run fsyncs\n";

  // Configurations 1 and 3 differ only in their users, which lets their peaks show whether memory
  // follows the user file. Configuration 2 has no deletions, so ALLUSERS.DAT keeps its size and
  // the other way of writing it is measured.
  const std::vector<Configuration> all = {
      {1, options_.users, true, "delete 10, clear 5, move 20 (ALLUSERS.DAT rebuilt)"},
      {2, options_.users, false, "clear 5, move 20, no deletions (ALLUSERS.DAT in place)"},
      {3, options_.more_users, true, "delete 10, clear 5, move 20, twice the users"},
  };
  std::map<int, Measured> results;
  for (const Configuration& configuration : all) {
    if (options_.configurations.count(configuration.number) == 0) continue;
    std::vector<Measured> runs;
    for (int i = 0; i < options_.runs; ++i) {
      if (options_.runs > 1) std::cout << "\n(run " << i + 1 << " of " << options_.runs << ")";
      runs.push_back(RunConfiguration(configuration, i == 0));
      // One failed run ends the configuration. Its result, with ok false, is then stored in place
      // of the earlier runs, so the configuration gets no targets instead of a median of fewer
      // runs.
      if (!runs.back().ok) break;
    }
    if (!runs.back().ok) {
      results[configuration.number] = runs.back();
      continue;
    }
    // Sorted by ratio and not by time, since a slow moment of the disk can lengthen the floor and
    // the run alike. Ratios of 1.6, 1.2 and 1.4 become 1.2, 1.4, 1.6, and index 3 / 2 = 1 picks
    // 1.4. With an even number of runs the upper of the two middle ones is taken.
    std::sort(runs.begin(), runs.end(), [](const Measured& a, const Measured& b) {
      return a.total_ms / a.floor_ms < b.total_ms / b.floor_ms;
    });
    if (runs.size() > 1) {
      std::cout << "\nConfiguration " << configuration.number << ", total / floor of its " << runs.size()
                << " runs:";
      for (const Measured& m : runs) std::cout << Format(" %.2f", m.total_ms / m.floor_ms);
      std::cout << " (median " << Format("%.2f", runs[runs.size() / 2].total_ms / runs[runs.size() / 2].floor_ms)
                << ")\n";
    }
    // The whole record is copied, so the total and the floor that are judged belong to the same
    // run.
    results[configuration.number] = runs[runs.size() / 2];
    // Memory does not vary with the disk: the most any run took.
    for (const Measured& m : runs) {
      // Replaces the median run's own peak with the highest one: peaks of 20, 22 and 21 MiB are
      // judged as 22, whichever run had the median ratio. The slowest editing key is treated the
      // same way.
      results[configuration.number].peak_kib = std::max(results[configuration.number].peak_kib, m.peak_kib);
      results[configuration.number].edit_max_cpu_us =
          std::max(results[configuration.number].edit_max_cpu_us, m.edit_max_cpu_us);
    }
  }

  for (const int n : {1, 2, 3}) {
    const auto found = results.find(n);
    if (found == results.end() || !found->second.ok) continue;
    const Measured& m = found->second;
    // Compares products instead of the printed quotient, so rounding to two decimals can't change
    // the verdict: 601 ms against a floor of 400 ms prints as 1.50 and still fails.
    targets_.push_back({"configuration " + std::to_string(n) + ": total <= 1.5 x floor" +
                            (options_.runs > 1 ? " (median)" : ""),
                        Format("%.2f", m.total_ms / m.floor_ms) + Format(" (%.0f ms", m.total_ms) +
                            Format(" / %.0f ms)", m.floor_ms),
                        m.total_ms <= kFloorRatioTarget * m.floor_ms});
  }
  for (const auto& [n, m] : results) {
    if (!m.ok) continue;
    targets_.push_back({"configuration " + std::to_string(n) + ": peak resident memory < 32 MiB",
                        Format("%.1f MiB", m.peak_kib / 1024), m.peak_kib / 1024 < kPeakTargetMiB});
  }
  // The counts are tested first because results[n] would otherwise add an empty entry for a
  // configuration that wasn't measured. Both have to be complete for the growth to mean anything.
  if (results.count(1) != 0 && results.count(3) != 0 && results[1].ok && results[3].ok) {
    // Relative to configuration 1: from 20 to 21.5 MiB is 0.075, shown as +7.5%, and passes. The
    // size of the change is what's judged, so a fall of more than 10% fails as well.
    const double growth = (results[3].peak_kib - results[1].peak_kib) / results[1].peak_kib;
    targets_.push_back({"peak memory with twice the users within 10%",
                        Format("%+.1f%%", growth * 100) + Format(" (%.1f", results[1].peak_kib / 1024) +
                            Format(" -> %.1f MiB)", results[3].peak_kib / 1024),
                        std::abs(growth) <= kPeakGrowthTarget});
  }
  RunLongLine();
  // The long key script measures this target; the processing runs' own editing keys are
  // single samples, shown beside it (a virtual machine's pause can land in any of them).
  if (keys_max_cpu_us_) {
    // Shown beside the target's figure but without a say in the verdict.
    double run_worst = 0;
    for (const auto& [n, m] : results) {
      if (m.ok) run_worst = std::max(run_worst, m.edit_max_cpu_us);
    }
    targets_.push_back({"editor: every key's screen update < 1 ms",
                        Format("worst %.1f us", *keys_max_cpu_us_) +
                            Format(" (single keys of the runs' editing: worst %.1f us)", run_worst),
                        *keys_max_cpu_us_ < kKeyTargetUs});
  }

  std::cout << "\nTargets\n";
  // Starts true, so a benchmark that added no targets doesn't fail --strict on that account.
  bool all_pass = true;
  for (const Target& target : targets_) {
    std::cout << "  " << (target.pass ? "PASS" : "FAIL") << "  " << Padded(target.what, 52) << " "
              << target.figure << "\n";
    all_pass = all_pass && target.pass;
  }
  if (failed_) std::cout << "  Some phases did not complete (see ERROR above).\n";
  if (options_.keep) {
    std::cout << "  The boards are kept in " << scratch_.string() << "\n";
  } else {
    fs::remove_all(scratch_);
  }
  // A phase that failed outranks a missed target, since the figures are then incomplete: 2 is
  // returned with or without --strict. A missed target gives 1 only under --strict and is
  // otherwise just printed.
  if (failed_) return 2;
  return options_.strict && !all_pass ? 1 : 0;
}

int Bench::Prepare() {
  if (options_.keys_out.empty()) throw std::invalid_argument("--prepare needs --keys-out FILE");
  const fs::path root = fs::absolute(options_.prepare_dir).lexically_normal();
  // RunInChild needs a directory here too, and it is taken from the board's path instead of from
  // MakeScratch. Nothing in this mode removes the board afterwards, because it is left for a later
  // --whole-run.
  scratch_ = root.parent_path();
  fs::create_directories(scratch_);
  const sample::BoardDescription layout = LargeBoardDescription(options_.size, options_.users);
  const EditPlan plan = MakeEditPlan(options_.size.conferences, options_.deletions);
  if (!MakeBoard(root, layout, nullptr)) return 2;
  // Made absolute here, so the path passed to the child doesn't depend on a working directory.
  const fs::path keys_out = fs::absolute(options_.keys_out);
  const ChildReport keys =
      RunInChild([&] { return PlanKeysPhase(root, plan, options_.size.conferences, keys_out); }, scratch_);
  if (!keys.ok()) {
    PrintError("planning the keys", keys);
    return 2;
  }
  // One name=value a line, the form WholeRun prints as well, so a script can pick out a figure by
  // its name.
  std::cout << "board=" << root.string() << "\nkeys=" << keys.Get("keys") << "\n";
  return 0;
}

int Bench::WholeRun() {
  const fs::path root = fs::absolute(options_.whole_run_dir).lexically_normal();
  scratch_ = root.parent_path();
  // The plan isn't stored with the board but built again from the options. The sizes and
  // --no-deletions must therefore be the same as in the --prepare call, or the edits won't be the
  // ones the keys were written for.
  const EditPlan plan = MakeEditPlan(options_.size.conferences, options_.deletions);
  ::sync();
  const ChildReport whole =
      RunInChild([&] { return WholeRunPhase(root, plan, options_.size.conferences); }, scratch_);
  if (!whole.ok()) {
    PrintError("the run through RunTalvorn", whole);
    return 2;
  }
  // The figures come without units or padding because the names carry the units. whole_ms is the
  // first step reported, so the phase has to report at least one.
  std::cout << Format("f10_to_complete_ms=%.1f\n", whole.Get("f10_to_complete_ms"))
            << Format("exploding_steps=%.0f\n", whole.Get("exploding_steps"))
            << Format("whole_ms=%.1f\n", whole.steps.front().second)
            << Format("peak_kib=%.0f\n", whole.Get("peak_kib"));
  return 0;
}

}  // namespace
}  // namespace talvorn::bench

int main(int argc, char** argv) {
  using namespace talvorn::bench;
  // Errors thrown by option parsing, the file system calls or the modes themselves end up here as
  // one line on stderr and exit code 2, the code for a phase that didn't complete.
  try {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) return 0;
    Bench bench(*options);
    // The helper modes are tried before the benchmark proper, and --prepare wins if both
    // directories are given.
    if (!options->prepare_dir.empty()) return bench.Prepare();
    if (!options->whole_run_dir.empty()) return bench.WholeRun();
    return bench.Run();
  } catch (const std::exception& error) {
    std::cerr << "talvorn_bench: " << error.what() << "\n";
    return 2;
  }
}
