/*
 * Wires a run in layers: drive C:, date and paths first, then the list's memory figure. TestRun's
 * members are built in declaration order, so console, screen and files exist before the state that
 * is made from them.
 */
#include "support/test_support.h"

namespace talvorn::testing {

void WireTestRun(BoardRun& run, const std::filesystem::path& drive_c) {
  run.files.drives().Map('C', drive_c);
  run.today = [] { return DosDate{2026, 12, 16}; };
  run.error_file = (drive_c / "talvorn.err").string();
  run.program_path = drive_c / "TALVORN" / "talvorn";
}

void WireTestState(ListState& state, const std::filesystem::path& drive_c) {
  WireTestRun(state.run, drive_c);
  state.free_memory_kib = [] { return uint64_t{512}; };
}

TestRun::TestRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys)
    : console(std::move(keys)), screen(console), state(screen, files) {
  WireTestState(state, drive_c);
}

}  // namespace talvorn::testing
