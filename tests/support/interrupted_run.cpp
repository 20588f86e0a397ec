// interrupted_run DRIVE_C N [CALLS]: a whole run of the engine on the board whose drive
// C: is DRIVE_C, with the edits of interrupted_run.h, ended as a kill ends it before its
// file operation number N (counted from the edits on; -1: never). CALLS gets every
// operation counted, one a line: its word, its name and a rename's new name, by tabs.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "run/configuration.h"
#include "run/session.h"
#include "support/engine_run.h"
#include "support/interrupted_run.h"
#include "support/watched_files.h"

namespace talvorn::testing {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Kill() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), kRunKilled);
#endif
  ::_exit(kRunKilled);
}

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

int Run(const fs::path& drive_c, long crash_at, const char* calls_file) {
  WatchedFiles files;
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
  // TALVORN.LOG is no file of the board, and the next start never looks at it.
  run.settings.LogActions = false;
  files.SetBoard(run.settings.WildCatDir, run.own->Names(run.error_file));

  std::ofstream calls;
  if (calls_file != nullptr) calls.open(calls_file, std::ios::binary);
  long count = 0;
  files.before = [&](const WatchedFiles::Call& call) {
    if (!front.edited) return;
    if (count++ == crash_at) Kill();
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
  calls.close();
  return calls_file != nullptr && !calls ? Failed(front, "CALLS not written") : kRunCompleted;
}

}  // namespace
}  // namespace talvorn::testing

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: interrupted_run DRIVE_C N [CALLS]\n";
    return talvorn::testing::kRunUsage;
  }
  char* end = nullptr;
  const long crash_at = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') return talvorn::testing::kRunUsage;
  try {
    return talvorn::testing::Run(argv[1], crash_at, argc == 4 ? argv[3] : nullptr);
  } catch (const std::exception& failure) {
    std::cerr << "interrupted_run: " << failure.what() << "\n";
    return talvorn::testing::kRunFailed;
  }
}
