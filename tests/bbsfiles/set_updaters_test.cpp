// MAKEWILD.DAT, NODEINFO.DAT and SECLEVEL.DAT: each conference set is rebuilt for the new
// numbering, the count follows the list, and every other byte stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_fixture.h"
#include "bbsfiles/allusers_update.h"
#include "bbsfiles/makewild_update.h"
#include "bbsfiles/nodeinfo_update.h"
#include "bbsfiles/seclevel_update.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

// The set the description asks for: bit k for the conference numbered k now, when it
// keeps its place (not cleared) and was a member under its old number.
void PutExpectedSet(std::vector<uint8_t>& bytes, size_t offset, const Expected& expected,
                    const std::function<bool(int)>& member) {
  // Clears the whole set first, so that bits beyond the new count are expected to be 0 as well.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), kConferenceBitSetSize, uint8_t{0});
  for (int k = 0; k < expected.count; ++k) {
    const int old_number = expected.old_of_new[k];
    // Membership is asked by old number, but the bit is set at the new one. If conference 0 is
    // deleted and old 11 was a member, k is 10 and bit 2 of byte 1 is set.
    if (expected.Cleared(old_number) || !member(old_number)) continue;
    bytes[offset + k / 8] = static_cast<uint8_t>(bytes[offset + k / 8] | (1u << (k % 8)));
  }
}

// One frame for each bit PutExpectedSet would set, in order of the new numbers. Cleared
// conferences and non-members give no frame, and the name is looked up under the old number
// because the board still describes the state before the edit.
std::vector<ProgressFrame> ExpectedFrames(const std::string& title, const std::string& row2, const Expected& expected,
                                          const sample::SampleBoard& board, const std::function<bool(int)>& member) {
  std::vector<ProgressFrame> frames;
  for (int k = 0; k < expected.count; ++k) {
    const int old_number = expected.old_of_new[k];
    if (!expected.Cleared(old_number) && member(old_number)) {
      frames.push_back({title, row2, "Conf: " + board.conferences[old_number].name});
    }
  }
  return frames;
}

// Runs each updater test once for every shared scenario, on a new board each time. The tests find
// the edited list in the fixture and the numbering that follows from it in expected.
class SetUpdaters : public ::testing::TestWithParam<Scenario> {
 protected:
  // The order matters: the list must be loaded before the scenario can edit it, and the numbering
  // is worked out from the edited list.
  void SetUp() override {
    fixture.LoadSnapshotAndList();
    GetParam().edit(fixture.bbs.run.conferences);
    expected = ExpectedNumbering(fixture.bbs.run.conferences);
  }
  BoardFixture fixture;
  Expected expected;
};

// The wanted file is a copy of the old one with just the count and the active set replaced, so
// comparing it whole also proves that no other byte changed.
TEST_P(SetUpdaters, MakewildGetsTheNewCountAndActiveSet) {
  const sample::SampleBoard& board = fixture.board;
  const auto active = [&](int n) { return board.conferences[n].active_on_board; };
  const std::vector<uint8_t> before = fixture.Bytes("MAKEWILD.DAT");
  std::vector<uint8_t> want = before;
  PutU16(want, makewild::kConferenceCountOffset, static_cast<uint16_t>(expected.count));
  PutExpectedSet(want, makewild::kActiveConferencesOffset, expected, active);

  fixture.bbs.RunStep(MakewildUpdateStep());

  const std::vector<uint8_t> after = fixture.Bytes("MAKEWILD.DAT");
  EXPECT_TRUE(SameBytes(after, want));
  // With nothing marked the rebuilt count and set must equal the old ones. Comparing with the
  // untouched bytes does not depend on PutExpectedSet, so it would also show a mistake in that
  // helper.
  if (GetParam().name == "NothingMarked") {
    EXPECT_TRUE(SameBytes(after, before));
  }
  EXPECT_EQ(PlanFor(fixture.bbs.run)->new_count(), expected.count);
  // The old count stays at 12 after the step; the new count is taken from the plan.
  EXPECT_EQ(fixture.bbs.run.OldConferenceCount, 12);
  EXPECT_EQ(fixture.bbs.front.frames,
            ExpectedFrames("Updating MAKEWILD.DAT", "Setting ACTIVE Conferences!", expected, board, active));
  EXPECT_EQ(fixture.bbs.front.steps_open, 0);
}

// Uses the node's own active flags, not the board's, so a step that copied the set from
// MAKEWILD.DAT would fail wherever the two differ. Only the set is expected to change here, no
// count.
TEST_P(SetUpdaters, NodeInfoGetsItsOwnActiveSetRenumbered) {
  const sample::SampleBoard& board = fixture.board;
  const auto active = [&](int n) { return board.conferences[n].active_on_node; };
  const std::vector<uint8_t> before = fixture.Bytes("NODEINFO.DAT");
  std::vector<uint8_t> want = before;
  PutExpectedSet(want, nodeinfo::kActiveConferencesOffset, expected, active);

  fixture.bbs.RunStep(NodeInfoUpdateStep());

  EXPECT_TRUE(SameBytes(fixture.Bytes("NODEINFO.DAT"), want));
  if (GetParam().name == "NothingMarked") {
    EXPECT_TRUE(SameBytes(fixture.Bytes("NODEINFO.DAT"), before));
  }
  EXPECT_EQ(fixture.bbs.front.frames,
            ExpectedFrames("Updating NODEINFO.DAT", "Setting ACTIVE Conferences!", expected, board, active));
}

// Each level has its own member set, found at the level's index times the record size plus the
// set's offset; level 2 starts at byte 1184. Frames are expected level by level and, within a
// level, by new number.
TEST_P(SetUpdaters, EverySecurityLevelIsRenumberedOnItsOwn) {
  const sample::SampleBoard& board = fixture.board;
  ASSERT_EQ(board.security_levels.size(), 4u);
  const std::vector<uint8_t> before = fixture.Bytes("SECLEVEL.DAT");
  std::vector<uint8_t> want = before;
  std::vector<ProgressFrame> frames;
  for (size_t r = 0; r < board.security_levels.size(); ++r) {
    const sample::SecurityLevel& level = board.security_levels[r];
    const auto member = [&](int n) { return Bit(level.conferences, n); };
    PutExpectedSet(want, r * seclevel::kRecordSize + seclevel::kLevelConferencesOffset, expected, member);
    // The title expected in the window is SECURITY.DAT, which is not the name of the file on disk.
    for (const ProgressFrame& frame :
         ExpectedFrames("Updating SECURITY.DAT", "Security Level: " + level.name, expected, board, member)) {
      frames.push_back(frame);
    }
  }

  fixture.bbs.RunStep(SecLevelUpdateStep());

  EXPECT_TRUE(SameBytes(fixture.Bytes("SECLEVEL.DAT"), want));
  if (GetParam().name == "NothingMarked") {
    EXPECT_TRUE(SameBytes(fixture.Bytes("SECLEVEL.DAT"), before));
  }
  EXPECT_EQ(fixture.bbs.front.frames, frames);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SetUpdaters, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return info.param.name; });

// Bits at numbers no conference carries (beyond the list, up to 1007) do not survive.
TEST(SetUpdaters, BitsNoConferenceCarriesAreDropped) {
  BoardFixture fixture;
  for (const char* name : {"MAKEWILD.DAT", "NODEINFO.DAT"}) {
    std::vector<uint8_t> bytes = fixture.Bytes(name);
    const size_t offset = std::string(name) == "MAKEWILD.DAT" ? makewild::kActiveConferencesOffset
                                                              : nodeinfo::kActiveConferencesOffset;
    // Conferences 0 to 11 take up byte 0 and the low half of byte 1. The loop starts at byte 2 and
    // fills the rest of the set; the line after it adds the high half of byte 1.
    for (size_t i = 12 / 8 + 1; i < kConferenceBitSetSize; ++i) bytes[offset + i] = 0xFF;
    bytes[offset + 1] |= 0xF0;  // 12 to 15
    sample::WriteBytes(fixture.Host(name), bytes);
  }
  // Loaded only after the files were changed, so that the run starts from the stray bits.
  fixture.LoadSnapshotAndList();
  fixture.bbs.RunStep(MakewildUpdateStep());
  fixture.bbs.RunStep(NodeInfoUpdateStep());
  const std::vector<uint8_t> makewild = fixture.Bytes("MAKEWILD.DAT");
  const std::vector<uint8_t> nodeinfo = fixture.Bytes("NODEINFO.DAT");
  // Only the high half is tested, since the low half holds the bits of conferences 8 to 11, which
  // may rightly be set.
  EXPECT_EQ(makewild[makewild::kActiveConferencesOffset + 1] & 0xF0, 0);
  EXPECT_EQ(nodeinfo[nodeinfo::kActiveConferencesOffset + 1] & 0xF0, 0);
  for (size_t i = 2; i < kConferenceBitSetSize; ++i) {
    EXPECT_EQ(makewild[makewild::kActiveConferencesOffset + i], 0) << i;
    EXPECT_EQ(nodeinfo[nodeinfo::kActiveConferencesOffset + i], 0) << i;
  }
}

// With no levels the wanted file is the empty one as read, although a conference is deleted. With
// one level the loop over records has a single turn and the set lies at its plain offset.
TEST(SecLevels, EmptyFileStaysEmptyAndSingleLevelIsRebuilt) {
  for (const int levels : {0, 1}) {
    SCOPED_TRACE(levels);
    sample::BoardDescription layout = SmallBoard();
    layout.security_levels = levels;
    BoardFixture fixture(layout);
    fixture.LoadSnapshotAndList();
    MarkDeleted(fixture.bbs.run.conferences, 0);
    // Read after the deletion is marked, which makes no difference: the mark is in the list, and
    // the file changes only when the step runs.
    std::vector<uint8_t> want = fixture.Bytes("SECLEVEL.DAT");
    if (levels == 1) {
      const Expected expected = ExpectedNumbering(fixture.bbs.run.conferences);
      const auto& level = fixture.board.security_levels[0];
      PutExpectedSet(want, seclevel::kLevelConferencesOffset, expected, [&](int n) { return Bit(level.conferences, n); });
    }
    fixture.bbs.RunStep(SecLevelUpdateStep());
    EXPECT_TRUE(SameBytes(fixture.Bytes("SECLEVEL.DAT"), want));
    EXPECT_EQ(want.size(), static_cast<size_t>(levels) * seclevel::kRecordSize);
  }
}

// A level cut short would keep its old members under the new numbers: the run is
// refused, with by how much, before the first change.
TEST(SecLevels, LevelCutShortIsRefusedBeforeAnyChange) {
  BoardFixture fixture;
  std::vector<uint8_t> bytes = fixture.Bytes("SECLEVEL.DAT");
  // Counts the whole levels before the fragment is added. The board's four levels are 2368 bytes,
  // so the report speaks of 2568 bytes, 392 short of 5 records.
  const size_t levels = bytes.size() / seclevel::kRecordSize;
  bytes.insert(bytes.end(), 200, 0xFF);  // the start of a level, conference bits included
  sample::WriteBytes(fixture.Host("SECLEVEL.DAT"), bytes);
  fixture.LoadSnapshotAndList();
  MarkDeleted(fixture.bbs.run.conferences, 0);
  // Loading the snapshot and the list lets the damaged file pass; the refusal is expected from
  // running the step.
  EXPECT_FALSE(fixture.bbs.RunStep(SecLevelUpdateStep()));
  const std::string said = "File ends in a partial record: C:\\WC30\\SECLEVEL.DAT holds " +
                           std::to_string(bytes.size()) + " bytes, " + std::to_string(seclevel::kRecordSize - 200) +
                           " short of " + std::to_string(levels + 1) + " records of 592";
  EXPECT_EQ(fixture.bbs.front.stopped, said);
  EXPECT_EQ(fixture.Bytes("SECLEVEL.DAT"), bytes);
  // Without a temporary file left behind, the refusal came before any output was kept.
  EXPECT_FALSE(std::filesystem::exists(fixture.Host("SECLEVEL.$$$")));
}

// The step is held by reference, so it has to live as long as the table that names it.
struct OpenFailure {
  const char* file;
  const ProcessingStep& step;
  const char* message;
};

// A file the step needs and cannot open ends the run with a fatal report, before the
// step changes anything.
TEST(BbsUpdaters, FileThatCannotBeOpenedIsAFatalError) {
  const OpenFailure cases[] = {
      {"MAKEWILD.DAT", MakewildUpdateStep(), "Error opening: C:\\WC30\\MAKEWILD.DAT"},
      {"NODEINFO.DAT", NodeInfoUpdateStep(), "Error opening: C:\\WC30\\NODEINFO.DAT"},
      {"SECLEVEL.DAT", SecLevelUpdateStep(), "Error opening: C:\\WC30\\SECLEVEL.DAT"},
      {"ALLUSERS.DAT", AllUsersUpdateStep(), "Error opening: C:\\WC30\\ALLUSERS.DAT"},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.file);
    BoardFixture fixture;
    fixture.LoadSnapshotAndList();
    MarkDeleted(fixture.bbs.run.conferences, 2);
    // The 12 conferences less the one deleted above.
    fixture.bbs.run.NewConferenceCount = 11;
    // Done after loading, and only the write permission goes, so the test can still read the file
    // before and after. On POSIX systems a superuser may write regardless of this bit, so the test
    // relies on running as an ordinary user.
    std::filesystem::permissions(fixture.Host(c.file), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);  // read-only: cannot be opened to write
    const std::vector<uint8_t> before = fixture.Bytes(c.file);
    EXPECT_FALSE(fixture.bbs.RunStep(c.step));
    EXPECT_EQ(fixture.bbs.front.stopped, c.message);
    EXPECT_EQ(fixture.Bytes(c.file), before);
  }
}

}  // namespace
}  // namespace talvorn::testing
