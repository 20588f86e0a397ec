// A whole run on a small sample board in which one file holds arbitrary bytes: the
// first input byte chooses the file, the second the operator's edits, the rest is the
// file. This reaches every reader of the board's records (CONFDESC.DAT, MAKEWILD.DAT,
// NODEINFO.DAT, ALLUSERS.DAT, SECLEVEL.DAT, GOMAIL.DAT), TALVORN.CFG and every text file
// through the steps that really read them.
//
// Whatever the file holds, the run either stops with a clear error (a fatal report or
// the failure box) while the board is exactly as it was, or it processes the whole board
// and leaves it consistent: as many CONFDESC.DAT records as MAKEWILD.DAT counts
// conferences, ALLUSERS.DAT records of the length that count gives them, every record
// numbered by its place, nothing left under a temporary name, and the old definitions
// kept as CONFDESC.BKZ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/confdesc_layout.h"
#include "app/list/run_sequence.h"
#include "fuzz_support.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "sample_board.h"
#include "screen/scripted_console.h"

namespace talvorn::fuzz {
namespace {

namespace fs = std::filesystem;

// The files an input can replace, by their place under drive C:.
constexpr const char* kFiles[] = {
    "WC30/CONFDESC.DAT", "WC30/MAKEWILD.DAT", "WC30/NODEINFO.DAT", "WC30/SECLEVEL.DAT",
    "WC30/ALLUSERS.DAT", "GOMAIL/GOMAIL.DAT", "WILDMAIL/AREAS.BBS", "WILDMAIL/WM.CFG",
    "WC30/TNET.CFG",     "WC30/TOMCAT.CFG",   "TALVORN/TALVORN.CFG",
};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

fs::path Pristine() { return ScratchDir() / "pristine"; }
fs::path Board() { return ScratchDir() / "board"; }

// Drive C: is mapped by the harness: a DRIVE line naming the pristine copy would make
// the run work on it. GoMail is named beside WildMail, so that GOMAIL.DAT is read too.
void PrepareConfiguration(const fs::path& configuration) {
  std::string kept;
  for (const std::string& line : DosLines(ReadFile(configuration))) {
    if (line.rfind("DRIVE", 0) != 0) kept += line + "\r\n";
  }
  WriteFile(configuration, kept + "GOMAIL C:\\GOMAIL\r\n");
}

void MakePristine() {
  static const bool made = [] {
    sample::BoardDescription layout;
    layout.conferences = 12;
    layout.users = 7;
    layout.security_levels = 3;
    layout.message_dirs = 1;
    layout.use_gomail = false;
    layout.seed = 3;
    sample::MakeSampleBoard(Pristine() / "C", layout);
    PrepareConfiguration(Pristine() / "C" / "TALVORN" / "TALVORN.CFG");
    return true;
  }();
  (void)made;
}

std::vector<KeyWord> OperatorKeys(uint8_t script) {
  std::vector<KeyWord> keys;
  if (script % 2 == 0) {
    // Delete 1, clear 2, move 3 in front of 0: ALLUSERS.DAT is rebuilt.
    keys = {kKeyRight, 0x2000, 0x2E00, kKeySpace, kKeyHome, 0x1700, kKeyF10};
  } else {
    // Clear 1, move 2 in front of 0: ALLUSERS.DAT is rewritten in place.
    keys = {kKeyRight, 0x2E00, kKeySpace, kKeyHome, 0x1700, kKeyF10};
  }
  // A window the edits open (an insert without tags on an empty list) takes the F10 as
  // its key: the editor then gets another.
  keys.insert(keys.end(), {kKeyEnter, kKeyEnter, kKeyF10});
  const std::vector<KeyWord> enters = EnterKeys(200);
  keys.insert(keys.end(), enters.begin(), enters.end());
  return keys;
}

// A TALVORN.CFG of many bad lines opens a warning window for each before the list: they
// are answered here, so that the operator's keys reach the list however many there are.
class OperatorConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  std::optional<KeyWord> ReadKey(const VideoBuffer& buffer) override {
    if (!at_list_) {
      for (int row = 1; row <= VideoBuffer::kRows; ++row) {
        if (buffer.RowText(row).find("Press any key") != std::string::npos) return kKeyEnter;
      }
      at_list_ = true;
    }
    return ScriptedConsole::ReadKey(buffer);
  }

 private:
  bool at_list_ = false;
};

bool ShowedCompletion(const ScriptedConsole& console) {
  for (const VideoBuffer& screen : console.screens_at_keys()) {
    for (int row = 9; row <= 15; ++row) {
      if (screen.RowText(row).find("Process is complete!") != std::string::npos) return true;
    }
  }
  return false;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void CheckConsistentBoard(const std::string& old_confdesc) {
  const fs::path wc = Board() / "C" / "WC30";
  const std::string confdesc = ReadFile(wc / "CONFDESC.DAT");
  const std::string makewild = ReadFile(wc / "MAKEWILD.DAT");
  const std::string allusers = ReadFile(wc / "ALLUSERS.DAT");
  FUZZ_CHECK(confdesc.size() % confdesc::kRecordSize == 0, "CONFDESC.DAT holds a partial record");
  const size_t count = confdesc.size() / confdesc::kRecordSize;
  for (size_t k = 0; k < count; ++k) {
    FUZZ_CHECK(GetU16(Bytes(confdesc), k * confdesc::kRecordSize + confdesc::kNumberOffset) == k,
               "CONFDESC.DAT record " + std::to_string(k) + " has another number");
  }
  FUZZ_CHECK(makewild.size() >= makewild::kRecordSize, "MAKEWILD.DAT lost its record");
  FUZZ_CHECK(GetU16(Bytes(makewild), makewild::kConferenceCountOffset) == count,
             "MAKEWILD.DAT counts " + std::to_string(GetU16(Bytes(makewild), makewild::kConferenceCountOffset)) +
                 " conferences, CONFDESC.DAT holds " + std::to_string(count));
  FUZZ_CHECK(allusers.size() >= allusers::kFixedPart, "ALLUSERS.DAT lost its header");
  FUZZ_CHECK(GetU32(Bytes(allusers), allusers::kHeaderRecordLengthOffset) == allusers::RecordLength(count),
             "ALLUSERS.DAT's record length does not fit the conference count");
  FUZZ_CHECK(ReadFile(wc / "CONFDESC.BKZ") == old_confdesc, "CONFDESC.BKZ is not the old definitions");
  for (const auto& entry : fs::recursive_directory_iterator(Board())) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name.find('$') == std::string::npos, "left under a temporary name: " + entry.path().string());
  }
}

}  // namespace
}  // namespace talvorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvorn;
  using namespace talvorn::fuzz;
  if (size < 2) return 0;
  MakePristine();
  const std::string file = kFiles[data[0] % kFileCount];
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);

  CopyTree(Pristine(), Board());
  WriteFile(Board() / "C" / file, content);
  const Snapshot before = TakeSnapshot(Board() / "C");
  const std::string old_confdesc = ReadFile(Board() / "C" / "WC30" / "CONFDESC.DAT");

  OperatorConsole console(OperatorKeys(data[1]));
  Screen screen(console);
  ConfinedFiles files(Board());
  files.drives().Map('C', Board() / "C");
  ListState state(screen, files);
  state.run.program_path = Board() / "C" / "TALVORN" / "talvorn";
  state.run.error_file = (Board() / "talvorn.err").string();
  state.run.today = [] { return DosDate{2026, 12, 16}; };
  fs::remove(state.run.error_file);

  int exit_code = -1;
  try {
    exit_code = RunTalvorn(state);
  } catch (const ScriptExhausted& exhausted) {
    Fail("RunTalvorn ended", __FILE__, __LINE__, std::string("the run kept waiting for keys: ") + exhausted.what());
  }

  // TALVORN_FUZZ_VERBOSE=1 says how each input ended, to see what a seed reaches.
  if (std::getenv("TALVORN_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "%s: %s, exit code %d\n%s", file.c_str(),
                 ShowedCompletion(console) ? "processed" : "stopped", exit_code, ReadFile(state.run.error_file).c_str());
  }
  if (ShowedCompletion(console)) {
    // A run that went on past a problem it reported (a TALVORN.CFG line it did not
    // understand, say) ends with 1.
    FUZZ_CHECK(exit_code == 0 || (exit_code == 1 && state.errors_occurred),
               "a processed run ended with " + std::to_string(exit_code));
    CheckConsistentBoard(old_confdesc);
    return 0;
  }
  const std::string difference = SnapshotDifference(before, TakeSnapshot(Board() / "C"));
  FUZZ_CHECK(difference.empty(), "the run stopped (exit code " + std::to_string(exit_code) +
                                     ") after changing the board: " + difference + "\n" +
                                     ReadFile(state.run.error_file));
  return 0;
}
