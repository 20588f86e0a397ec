// interrupted_run DRIVE_C N HOW [CALLS]: a whole run of the engine on the board whose
// drive C: is DRIVE_C, with the edits of interrupted_run.h, ended before its file
// operation number N (counted from the edits on; -1: never) as HOW says (kill, power,
// power-data: see RunLoss). CALLS gets every operation counted, one a line: its word, its
// name and a rename's new name, by tabs.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "run/configuration.h"
#include "run/session.h"
#include "support/engine_run.h"
#include "support/interrupted_run.h"
#include "support/power_cut_io.h"
#include "support/watched_files.h"

namespace talvorn::testing {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Kill(int code) {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
#endif
  ::_exit(code);
}

class RunFiles : public WatchedFiles {
 public:
  RunFiles() { UseFileIo(power_cut); }
  PowerCutIo power_cut;
};

class EditingFrontEnd : public RecordingFrontEnd {
 public:
  RunEdit Edit(BoardRun& run) override {
    InterruptedRunEdits(run.conferences);
    edited = true;
    return RunEdit::kProcess;
  }
  bool edited = false;
};

int Failed(const RecordingFrontEnd& front, const std::string& why) {
  std::cerr << "interrupted_run: " << why << "\n";
  for (const std::string& report : front.reports) std::cerr << "  " << report << "\n";
  return kRunFailed;
}

// What a power failure takes on Windows, where every rename is written through: NTFS
// keeps its own records in order, so each rename that returned is kept, with every entry
// made before it; the files made since are lost, and with kNamesAndData whatever was
// written to a file since its last flush.
class PowerFailure {
 public:
  PowerFailure(RunFiles& files, RunLoss loss) : files_(files), loss_(loss) {}

  // Told before each operation once the one before it has returned.
  void Before(const WatchedFiles::Call& call) {
    if (std::exchange(renaming_, false)) made_.clear();
    if (call.op == WatchedFiles::Op::kRename) renaming_ = true;
    if (call.op == WatchedFiles::Op::kCreateRecords || call.op == WatchedFiles::Op::kCreateText) {
      if (std::optional<fs::path> host = files_.Resolve(call.name)) made_.push_back(*host);
    }
  }

  [[noreturn]] void Strike() {
    if (loss_ == RunLoss::kNothing) Kill(kRunKilled);
    if (std::exchange(renaming_, false)) made_.clear();
    const bool lost_data = loss_ == RunLoss::kNamesAndData && files_.power_cut.unflushed() > 0;
    if (loss_ == RunLoss::kNamesAndData) files_.power_cut.LoseUnflushed();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::error_code ignored;
      fs::remove(*it, ignored);
    }
    Kill(lost_data ? kRunLostData : kRunKilled);
  }

 private:
  RunFiles& files_;
  RunLoss loss_;
  bool renaming_ = false;
  std::vector<fs::path> made_;  // since the last rename that returned
};

int Run(const fs::path& drive_c, long crash_at, RunLoss loss, const char* calls_file) {
  RunFiles files;
  files.power_cut.watching = loss == RunLoss::kNamesAndData;
  BoardRun run(files);
  WireTestRun(run, drive_c);
  EditingFrontEnd front;
  // TALVORN.CFG read here, by its DOS name, rather than found beside a program: the own
  // files are host paths from then on, as the sysop's are.
  const fs::path program_dir = drive_c / "TALVORN";
  run.own = OwnFiles{(program_dir / "TALVORN.CFG").string(), (program_dir / "TALVORN.LOG").string(), true};
  std::optional<TextReader> configuration = files.OpenText("C:\\TALVORN\\TALVORN.CFG");
  if (!configuration) return Failed(front, "no TALVORN.CFG under " + program_dir.string());
  ReadConfigurationLines(*configuration, run.settings, files.drives());
  configuration->Close();
  // Its DRIVE line names the board it was made for, which this may be a copy of.
  files.drives().Map('C', drive_c);
  files.SetBoard(run.settings.WildCatDir, run.own->Names(run.error_file));

  std::ofstream calls;
  if (calls_file != nullptr) calls.open(calls_file, std::ios::binary);
  PowerFailure power(files, loss);
  long count = 0;
  files.before = [&](const WatchedFiles::Call& call) {
    if (!front.edited) return;
    if (count++ == crash_at) power.Strike();
    power.Before(call);
    if (calls.is_open()) {
      calls << OpWords()[static_cast<size_t>(call.op)] << '\t' << call.name << '\t' << call.to << '\n';
    }
  };

  Session session(run, front);
  if (std::optional<StageEnd> end = session.Read()) return Failed(front, "the board was not read");
  if (session.Edit() != RunEdit::kProcess) return Failed(front, "no edits");
  PlannedEdits planned = session.PlanEdits();
  if (planned.plan() == nullptr) return Failed(front, "no plan");
  if (std::optional<StageEnd> end = session.Check(planned)) return Failed(front, "the check stopped the run");
  if (session.Process(planned).end != RunEnd::kProcessed) return Failed(front, "not processed");
  // The power fails once the program is done: what it left unflushed goes.
  if (count == crash_at && loss != RunLoss::kNothing) power.Strike();
  calls.close();
  return calls_file != nullptr && !calls ? Failed(front, "CALLS not written") : kRunCompleted;
}

}  // namespace
}  // namespace talvorn::testing

int main(int argc, char** argv) {
  using namespace talvorn::testing;
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: interrupted_run DRIVE_C N HOW [CALLS]\n";
    return kRunUsage;
  }
  char* end = nullptr;
  const long crash_at = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') return kRunUsage;
  const auto* how = std::find(std::begin(kLossWords), std::end(kLossWords), argv[3]);
  if (how == std::end(kLossWords)) return kRunUsage;
  const RunLoss loss = static_cast<RunLoss>(how - std::begin(kLossWords));
#ifndef _WIN32
  // What a power failure takes here is the end-to-end crash test's to model.
  if (loss != RunLoss::kNothing) return kRunUsage;
#endif
  try {
    return Run(argv[1], crash_at, loss, argc == 5 ? argv[4] : nullptr);
  } catch (const std::exception& failure) {
    std::cerr << "interrupted_run: " << failure.what() << "\n";
    return kRunFailed;
  }
}
