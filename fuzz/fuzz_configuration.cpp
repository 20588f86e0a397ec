// The configuration reader on arbitrary TALVORN.CFG bytes, beside a small board and an
// area list. Drive C: is mapped to the board before the file is read (a DRIVE line of
// the input may map it elsewhere); names that resolve outside the scratch directory,
// names without a drive among them, count as missing. The reader must end with true or false (or, for a list file that
// cannot be read, an unexpected failure), change no file, and leave settings that keep
// their rules: values of at most 67 characters, upper case, directories ending in a
// backslash.
#include <cstdint>
#include <string>
#include <string_view>

#include "run/configuration.h"
#include "app/list/list_front_end.h"
#include "app/list/list_front_end.h"
#include "app/list/list_state.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "sample_board.h"
#include "screen/scripted_console.h"

namespace talvorn::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path Root() { return ScratchDir() / "board"; }

struct Board {
  Board() {
    sample::BoardDescription layout;
    layout.conferences = 4;
    layout.users = 2;
    layout.security_levels = 1;
    layout.message_files = false;
    board = sample::MakeSampleBoard(Root(), layout);
    fs::create_directories(Root() / "LISTS");
    WriteFile(Root() / "LISTS" / "AREAS.LST", "; areas\r\nC:\\WILDMAIL\\AREAS.BBS\r\n\r\nc:\\wc30\\tnet.cfg\r\n");
    WriteFile(Root() / "LISTS" / "TNET.LST", "C:\\WC30\\TNET.CFG\r\nC:\\WC30\\NOWHERE.CFG\r\n");
    snapshot = TakeSnapshot(Root());
  }
  sample::SampleBoard board;
  Snapshot snapshot;
};

const Board& TheBoard() {
  static const Board board;
  return board;
}

bool HasSmallLetter(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckValue(const std::string& value, bool directory, const char* name) {
  FUZZ_CHECK(value.size() <= 67, std::string(name) + " longer than 67: " + value);
  FUZZ_CHECK(!HasSmallLetter(value), std::string(name) + " not upper case: " + value);
  if (directory && !value.empty() && value.size() < 67) {
    FUZZ_CHECK(value.back() == '\\' || value.back() == ':', std::string(name) + " without backslash: " + value);
  }
}

}  // namespace
}  // namespace talvorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvorn;
  using namespace talvorn::fuzz;
  const Board& board = TheBoard();
  WriteFile(board.board.program_dir / "TALVORN.CFG", std::string_view(reinterpret_cast<const char*>(data), size));

  // Every line could name a missing list entry, each with its own error window.
  ScriptedConsole console(EnterKeys(size + 64));
  Screen screen(console);
  ConfinedFiles files(ScratchDir());
  files.drives().Map('C', Root());
  ListState state(screen, files);
  state.run.program_path = board.board.program_path;
  state.run.error_file = (ScratchDir() / "talvorn.err").string();

  bool passed = false;
  bool failed = false;
  try {
    ListFrontEnd front(state, {});
    passed = !ReadConfiguration(state.run, front);
  } catch (const UnexpectedFailure&) {
    failed = true;
  }

  std::string difference = SnapshotDifference(board.snapshot, TakeSnapshot(Root()));
  if (difference == "changed TALVORN/TALVORN.CFG") difference.clear();
  FUZZ_CHECK(difference.empty(), "reading the configuration changed the board: " + difference);
  if (failed) return 0;

  const Settings& s = state.run.settings;
  CheckValue(s.WildCatDir, true, "WildCatDir");
  CheckValue(s.WildMailDir, true, "WildMailDir");
  CheckValue(s.GoMailDir, true, "GoMailDir");
  CheckValue(s.AreasListFile, false, "AreasListFile");
  CheckValue(s.TNetListFile, false, "TNetListFile");
  FUZZ_CHECK(state.run.DeletionsAllowed, "deletions switched off by the configuration");
  if (passed) {
    FUZZ_CHECK(s.WildCatGiven && files.FileExists(s.WildCatDir + "makewild.dat"), "passed without a board");
    FUZZ_CHECK(!(s.UpdateAreasBbs && s.UseAreasFile), "passed with AREAS and AREASFILE");
    FUZZ_CHECK(!(s.UseTNet && s.UseTNetFile), "passed with TNET and TNETFILE");
    FUZZ_CHECK(!(s.UpdateAreasBbs || s.UseAreasFile) || s.UseWildMail || s.UseGoMail || s.UseWildMail3,
               "passed with area files but no mailer");
  }
  return 0;
}
