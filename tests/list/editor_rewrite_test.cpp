// The editor and the rewrite of CONFDESC.DAT together on a sample board: the list the
// keys leave is the file the step writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/list/editor.h"
#include "app/list/editor_keys.h"
#include "bbsfiles/confdesc_layout.h"
#include "bbsfiles/confdesc_rewrite.h"
#include "sample_board.h"
#include "support/test_support.h"

namespace talvorn::testing {
namespace {

// Delete one, clear one, move two to the front.
TEST(RewriteConfDesc, SampleBoardAfterEditing) {
  TempDir temp;
  sample::BoardDescription layout;
  layout.conferences = 30;
  layout.users = 2;
  layout.message_files = false;
  const sample::SampleBoard board = sample::MakeSampleBoard(temp.path(), layout);
  const std::filesystem::path confdesc = board.HostPath(board.wildcat_dir + "CONFDESC.DAT");
  const std::vector<uint8_t> original = sample::ReadBytes(confdesc);
  ASSERT_EQ(original.size(), 30 * confdesc::kRecordSize);

  const KeyWord alt_d = 0x2000, alt_c = 0x2E00, alt_i = 0x1700;
  std::vector<KeyWord> keys = {kKeyHome, kKeyRight, kKeyRight, alt_d};  // item 3
  keys.insert(keys.end(),
              {kKeyHome, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyRight, alt_c});  // item 10
  keys.insert(keys.end(), {kKeyHome});
  keys.insert(keys.end(), 19, kKeyRight);
  keys.insert(keys.end(),
              {kKeySpace, kKeySpace, kKeyHome, alt_i, kKeyF10});  // items 20, 21 to the front
  TestRun run(board.root, keys);
  run.state.run.settings.WildCatDir = board.wildcat_dir;
  run.state.run.NewConferenceCount = 30;
  run.state.program_keys = MakeProgramKeyTable();
  ReadConferenceList(run.state);
  const EditorResult edited =
      EditConferences({run.screen, run.state.run.conferences, run.state.run.tag_list,
                       run.state.run.NewConferenceCount, run.state.run.DeletionsAllowed,
                       run.state.program_keys, nullptr, false, {}});
  ASSERT_TRUE(edited.process);
  run.state.run.ChangesMade = edited.changes_made;
  ASSERT_TRUE(run.state.run.ChangesMade);
  RunStep(run.state, *MakePlan(run.state), ConfDescRewriteStep());

  // Each surviving record in its new place with its new number; the cleared one named
  // as cleared, the rest of its name field kept.
  std::vector<int> order = {19, 20};
  for (int n = 0; n < 30; ++n) {
    if (n != 19 && n != 20 && n != 2) order.push_back(n);
  }
  const std::string cleared = "Cleared by Talvorn v3.0!";
  std::vector<uint8_t> expected;
  for (size_t index = 0; index < order.size(); ++index) {
    const auto start = original.begin() + static_cast<std::ptrdiff_t>(order[index] * confdesc::kRecordSize);
    std::vector<uint8_t> record(start, start + confdesc::kRecordSize);
    record[confdesc::kNumberOffset] = static_cast<uint8_t>(index);
    record[confdesc::kNumberOffset + 1] = 0;
    if (order[index] == 9) {
      record[confdesc::kNameOffset] = static_cast<uint8_t>(cleared.size());
      std::copy(cleared.begin(), cleared.end(), record.begin() + confdesc::kNameOffset + 1);
    }
    expected.insert(expected.end(), record.begin(), record.end());
  }
  EXPECT_EQ(sample::ReadBytes(confdesc), expected);
  EXPECT_EQ(sample::ReadBytes(board.HostPath(board.wildcat_dir + "CONFDESC.BKZ")), original);
  EXPECT_TRUE(MakePlan(run.state)->any_deleted());
}

}  // namespace
}  // namespace talvorn::testing
