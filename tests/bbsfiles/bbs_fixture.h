#pragma once
// A sample board with a scripted run pointed at it, the conference list built from the
// board's own description, edits made directly on the list, and the expectation of the
// new numbering worked out here from the list, not by the code under test.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "sample_board.h"
#include "screen/screen.h"
#include "screen/scripted_console.h"
#include "support/test_support.h"

namespace talvorn::testing {

// The status window's progress lines, one entry for every frame that showed some.
struct ProgressFrame {
  std::string title;
  std::string row2;
  std::string row4;
  bool operator==(const ProgressFrame&) const = default;
};
void PrintTo(const ProgressFrame& frame, std::ostream* out);
// What a progress line shows of a text: the window's interior is 35 columns wide.
std::string Shown(const std::string& text);

class RecordingConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  void Present(const VideoBuffer& buffer, bool force) override;
  std::vector<ProgressFrame> progress;
};

// Feeds a free-space figure when one is set; the real file system otherwise.
class TestFiles : public DosFiles {
 public:
  int64_t FreeSpace(std::string_view dos_dir) const override;
  std::optional<int64_t> free_space;
  mutable std::vector<std::string> free_space_asked;
};

struct BbsRun {
  explicit BbsRun(const std::filesystem::path& drive_c, std::vector<KeyWord> keys = {});
  // TALVORN.ERR as the run wrote it (its name resolved as every file name is).
  std::string ErrorFileText() const;
  RecordingConsole console;
  Screen screen;
  TestFiles files;
  ListState state;
};

// A small board: 12 conferences, 300 users (two blocks' worth of records), 4 levels.
sample::BoardDescription SmallBoard();

struct BoardFixture {
  explicit BoardFixture(const sample::BoardDescription& layout = SmallBoard(), std::vector<KeyWord> keys = {});
  // ReadBbsConfiguration with room to spare, and the list as reading CONFDESC.DAT gives it.
  void LoadSnapshotAndList();
  std::filesystem::path Host(const std::string& name_in_wc30) const;
  std::vector<uint8_t> Bytes(const std::string& name_in_wc30) const;

  TempDir temp;
  sample::SampleBoard board;
  BbsRun run;
};

// The list in file order, from the board's description.
ConferenceList ListOf(const sample::SampleBoard& board);

// Edits as the editor leaves them.
void MarkDeleted(ConferenceList& list, int old_number);
void MarkCleared(ConferenceList& list, int old_number);
// Moves the entries in the given order in front of the entry `before` (none: to the end).
void MoveBefore(ConferenceList& list, const std::vector<int>& old_numbers, std::optional<int> before);

// What the list asks for: each old number's new number (-1: deleted or not listed).
struct Expected {
  std::vector<int> new_of_old;
  std::vector<bool> cleared;    // by old number
  std::vector<int> old_of_new;  // by new number
  int count = 0;
  int NewOf(int old_number) const {
    return old_number >= 0 && old_number < static_cast<int>(new_of_old.size()) ? new_of_old[old_number] : -1;
  }
  bool Cleared(int old_number) const {
    return old_number >= 0 && old_number < static_cast<int>(cleared.size()) && cleared[old_number];
  }
};
Expected ExpectedNumbering(const ConferenceList& list);

// A bit of a described set (false beyond what the description covers).
inline bool Bit(const std::vector<bool>& set, int number) {
  return number >= 0 && number < static_cast<int>(set.size()) && set[number];
}

// Byte-for-byte equality, reporting the first differing offset instead of both files.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);

// The named edits every updater is tried with.
struct Scenario {
  std::string name;
  std::function<void(ConferenceList&)> edit;
};
const std::vector<Scenario>& Scenarios();
void PrintTo(const Scenario& scenario, std::ostream* out);

}  // namespace talvorn::testing
