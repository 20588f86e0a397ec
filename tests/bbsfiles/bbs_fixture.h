#pragma once
// A sample board with the engine's run pointed at it, the conference list built from the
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

#include "model/processing_step.h"
#include "platform/dos_files.h"
#include "run/board_run.h"
#include "sample_board.h"
#include "support/engine_run.h"
#include "support/test_files.h"

namespace talvorn::testing {

// Feeds a free-space figure when one is set; the real file system otherwise.
class TestFiles : public DosFiles {
 public:
  int64_t FreeSpace(std::string_view dos_dir) const override;
  std::optional<int64_t> free_space;
  mutable std::vector<std::string> free_space_asked;
};

// The engine's run pointed at drive C: with the board's directory C:\WC30\, and a front
// end that keeps what it is told.
struct BbsRun {
  explicit BbsRun(const std::filesystem::path& drive_c);
  bool RunStep(const ProcessingStep& step) { return testing::RunStep(run, front, step); }
  TestFiles files;
  BoardRun run;
  RecordingFrontEnd front;
};

// A small board: 12 conferences, 300 users (two blocks' worth of records), 4 levels.
sample::BoardDescription SmallBoard();

struct BoardFixture {
  explicit BoardFixture(const sample::BoardDescription& layout = SmallBoard());
  // ReadBbsConfiguration with room to spare, and the list as reading CONFDESC.DAT gives it.
  void LoadSnapshotAndList();
  std::filesystem::path Host(const std::string& name_in_wc30) const;
  std::vector<uint8_t> Bytes(const std::string& name_in_wc30) const;

  TempDir temp;
  sample::SampleBoard board;
  BbsRun bbs;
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
