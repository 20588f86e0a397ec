#include "support/test_support.h"

namespace talvorn::testing {

void WireTestState(RunState& state, const std::filesystem::path& drive_c) {
  state.files.drives().Map('C', drive_c);
  state.today = [] { return DosDate{2026, 12, 16}; };
  state.free_memory_kib = [] { return uint64_t{512}; };
  state.error_file = (drive_c / "talvorn.err").string();
  state.program_path = drive_c / "TALVORN" / "talvorn";
}

TestRun::TestRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys)
    : console(std::move(keys)), screen(console), state(screen, files) {
  WireTestState(state, drive_c);
}

}  // namespace talvorn::testing
