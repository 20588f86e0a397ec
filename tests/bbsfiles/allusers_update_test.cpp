#include "bbsfiles/allusers_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bbs_fixture.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

namespace fs = std::filesystem;

void SetBit(std::span<uint8_t> record, size_t offset, int number) {
  record[offset + static_cast<size_t>(number) / 8] =
      static_cast<uint8_t>(record[offset + static_cast<size_t>(number) / 8] | (1u << (number % 8)));
}

// The user file the description and the list ask for. A user record keeps its first 870
// bytes but for the sets and the current conference; its values follow their
// conferences. The header and deleted records keep their bytes, cut or lengthened with
// zeros when the length changes. A trailing partial record is dropped when rebuilding.
std::vector<uint8_t> ExpectedUserFile(const std::vector<uint8_t>& before, const sample::SampleBoard& board,
                                      const Expected& expected, int old_count, int new_count, bool rebuild) {
  const size_t old_length = allusers::RecordLength(static_cast<unsigned>(old_count));
  const size_t new_length = rebuild ? allusers::RecordLength(static_cast<unsigned>(new_count)) : old_length;
  const size_t records = before.size() / old_length;
  std::vector<uint8_t> file;
  for (size_t r = 0; r < records; ++r) {
    const auto old_record = before.begin() + static_cast<std::ptrdiff_t>(r * old_length);
    std::vector<uint8_t> record(new_length, 0);
    std::copy_n(old_record, std::min(old_length, new_length), record.begin());
    if (r == 0) {
      PutU32(record, allusers::kHeaderRecordLengthOffset, static_cast<uint32_t>(new_length));
    } else if (const sample::User& user = board.users[r - 1]; !user.deleted) {
      std::fill_n(record.begin() + allusers::kConferenceSet1Offset, kConferenceBitSetSize, uint8_t{0});
      std::fill_n(record.begin() + allusers::kConferenceSet2Offset, kConferenceBitSetSize, uint8_t{0});
      std::fill(record.begin() + allusers::kConferenceValuesOffset, record.end(), uint8_t{0});
      for (int k = 0; k < expected.count; ++k) {
        const int old_number = expected.old_of_new[k];
        if (!expected.Cleared(old_number)) {
          if (Bit(user.set1, old_number)) SetBit(record, allusers::kConferenceSet1Offset, k);
          if (Bit(user.set2, old_number)) SetBit(record, allusers::kConferenceSet2Offset, k);
        }
        if (k < new_count && old_number < old_count) {
          PutU32(record, allusers::kConferenceValuesOffset + 4 * static_cast<size_t>(k), user.values[old_number]);
        }
      }
      const int current = user.current_conference;
      const bool kept = expected.NewOf(current) >= 0 && !expected.Cleared(current);
      PutU16(record, allusers::kCurrentConferenceOffset, static_cast<uint16_t>(kept ? expected.NewOf(current) : 0));
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  if (!rebuild) file.insert(file.end(), before.begin() + static_cast<std::ptrdiff_t>(records * old_length), before.end());
  return file;
}

std::vector<ProgressFrame> ExpectedUserFrames(const sample::SampleBoard& board) {
  std::vector<ProgressFrame> frames;
  for (const sample::User& user : board.users) {
    if (!user.deleted) frames.push_back({"Updating USERINFO.DAT", "Updating Conference Settings", "User: " + user.name});
  }
  return frames;
}

bool AnyDeleted(const ConferenceList& list) {
  return std::any_of(list.begin(), list.end(), [](const ConferenceEntry& e) { return e.Deleted; });
}

// Runs the step as the driver would after the earlier steps: the new count and the
// deletion flag set. A stale backup from an earlier run lies beside the file.
struct UserFileRun {
  explicit UserFileRun(const sample::BoardDescription& layout, const std::function<void(ConferenceList&)>& edit)
      : fixture(layout) {
    sample::WriteBytes(fixture.Host("ALLUSERS.BKZ"), {'s', 't', 'a', 'l', 'e'});
    fixture.LoadSnapshotAndList();
    edit(fixture.bbs.run.conferences);
    expected = ExpectedNumbering(fixture.bbs.run.conferences);
    fixture.bbs.run.NewConferenceCount = static_cast<uint16_t>(expected.count);
    before = fixture.Bytes("ALLUSERS.DAT");
    fixture.bbs.RunStep(AllUsersUpdateStep());
  }

  void Check(bool rebuild) const {
    const BoardRun& run = fixture.bbs.run;
    EXPECT_TRUE(SameBytes(fixture.Bytes("ALLUSERS.DAT"),
                          ExpectedUserFile(before, fixture.board, expected, run.OldConferenceCount,
                                           run.NewConferenceCount, rebuild)));
    EXPECT_FALSE(fs::exists(fixture.Host("ALLUSERS.$$$")));
    if (rebuild) {
      EXPECT_TRUE(SameBytes(fixture.Bytes("ALLUSERS.BKZ"), before));
    } else {
      EXPECT_EQ(fixture.Bytes("ALLUSERS.BKZ"), (std::vector<uint8_t>{'s', 't', 'a', 'l', 'e'}));
    }
    EXPECT_EQ(fixture.bbs.front.frames, ExpectedUserFrames(fixture.board));
    EXPECT_EQ(fixture.bbs.front.steps_open, 0);
  }

  BoardFixture fixture;
  Expected expected;
  std::vector<uint8_t> before;
};

class AllUsers : public ::testing::TestWithParam<Scenario> {};

// Deletions rebuild the file with shorter records; otherwise it is rewritten in place.
TEST_P(AllUsers, EveryUserIsRenumbered) {
  const UserFileRun run(SmallBoard(), GetParam().edit);
  run.Check(AnyDeleted(run.fixture.bbs.run.conferences));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllUsers, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return info.param.name; });

TEST(AllUsersRebuild, RecordLengthFollowsTheDeletions) {
  const UserFileRun run(SmallBoard(), [](ConferenceList& l) {
    MarkDeleted(l, 0);
    MarkDeleted(l, 6);
    MarkDeleted(l, 11);
  });
  run.Check(true);
  const std::vector<uint8_t> after = run.fixture.Bytes("ALLUSERS.DAT");
  EXPECT_EQ(GetU32(after, allusers::kHeaderRecordLengthOffset), 918u - 12u);
  EXPECT_EQ(after.size(), 301u * (918u - 12u));
}

// The list may hold more or fewer conferences than MAKEWILD.DAT counted; the records then
// change length without any deletion, and conferences beyond the old records get zero.
TEST(AllUsersRebuild, CountChangedWithoutDeletionRebuilds) {
  struct Case {
    int makewild_count;
    const char* what;
  };
  for (const Case& c : {Case{10, "two conferences more than counted"}, Case{14, "two fewer than counted"}}) {
    SCOPED_TRACE(c.what);
    sample::BoardDescription layout = SmallBoard();
    layout.makewild_count = c.makewild_count;
    const UserFileRun run(layout, [](ConferenceList& l) { MoveBefore(l, {11, 3}, 0); });
    ASSERT_FALSE(AnyDeleted(run.fixture.bbs.run.conferences));
    ASSERT_EQ(run.fixture.bbs.run.NewConferenceCount, 12);
    run.Check(true);
    EXPECT_EQ(GetU32(run.fixture.Bytes("ALLUSERS.DAT"), allusers::kHeaderRecordLengthOffset), 918u);
  }
}

// A deletion that leaves the count as it was still rebuilds, so a backup is kept.
TEST(AllUsersRebuild, DeletionKeepingTheCountStillKeepsABackup) {
  sample::BoardDescription layout = SmallBoard();
  layout.makewild_count = 11;
  const UserFileRun run(layout, [](ConferenceList& l) { MarkDeleted(l, 4); });
  ASSERT_EQ(run.fixture.bbs.run.NewConferenceCount, run.fixture.bbs.run.OldConferenceCount);
  run.Check(true);
}


TEST(AllUsersRebuild, HeaderOnlyFileGetsTheAdjustedHeader) {
  sample::BoardDescription layout = SmallBoard();
  layout.users = 0;
  const UserFileRun run(layout, [](ConferenceList& l) { MarkDeleted(l, 1); });
  run.Check(true);
  EXPECT_EQ(run.fixture.Bytes("ALLUSERS.DAT").size(), 914u);
}

// The most conferences a board holds: bits and values move in long runs, shifted both
// ways and by various amounts, from the sets' last bytes to their first and back.
TEST(AllUsersRebuild, LargestListMovesWholeRuns) {
  struct Case {
    const char* what;
    bool deletions;
  };
  for (const Case& c : {Case{"rebuilt", true}, Case{"in place", false}}) {
    SCOPED_TRACE(c.what);
    sample::BoardDescription layout = SmallBoard();
    layout.conferences = static_cast<int>(allusers::kMaxConferences);
    layout.users = 12;
    const UserFileRun run(layout, [&](ConferenceList& l) {
      MoveBefore(l, {999, 990, 3}, 0);
      MoveBefore(l, {5, 6}, 995);
      MoveBefore(l, {100}, std::nullopt);
      MarkCleared(l, 600);
      MarkCleared(l, 998);
      if (c.deletions) {
        MarkDeleted(l, 200);
        MarkDeleted(l, 201);
        MarkDeleted(l, 700);
      }
    });
    run.Check(c.deletions);
  }
}

// Two entries with one old number (no list read from a board has them): both take that
// conference's bits and value, and the first one its current-conference mark.
TEST(AllUsersRebuild, EntriesSharingAnOldNumber) {
  const UserFileRun run(SmallBoard(), [](ConferenceList& l) {
    for (ConferenceEntry& entry : l) {
      if (entry.OldNumber == 7) entry.OldNumber = 2;
    }
    MarkDeleted(l, 10);
  });
  run.Check(true);
  const std::vector<uint8_t> after = run.fixture.Bytes("ALLUSERS.DAT");
  const size_t length = allusers::RecordLength(run.fixture.bbs.run.NewConferenceCount);
  int current_two = 0;
  for (size_t r = 1; r <= run.fixture.board.users.size(); ++r) {
    const sample::User& user = run.fixture.board.users[r - 1];
    if (user.deleted || user.current_conference != 2) continue;
    ++current_two;
    EXPECT_EQ(GetU16(std::span(after).subspan(r * length, length), allusers::kCurrentConferenceOffset), 2);
  }
  EXPECT_GT(current_two, 0);
}

TEST(AllUsersRebuild, TemporaryFileThatCannotBeCreatedStopsBeforeAnyChange) {
  BoardFixture fixture;
  fixture.LoadSnapshotAndList();
  MarkDeleted(fixture.bbs.run.conferences, 3);
  fixture.bbs.run.NewConferenceCount = 11;
  sample::WriteBytes(fixture.Host("ALLUSERS.$$$"), {1, 2, 3});
  fs::permissions(fixture.Host("ALLUSERS.$$$"), fs::perms::owner_write, fs::perm_options::remove);
  const std::vector<uint8_t> before = fixture.Bytes("ALLUSERS.DAT");
  EXPECT_FALSE(fixture.bbs.RunStep(AllUsersUpdateStep()));
  EXPECT_EQ(fixture.bbs.front.stopped, "Error opening: C:\\WC30\\ALLUSERS.$$$");
  EXPECT_EQ(fixture.Bytes("ALLUSERS.DAT"), before);
  EXPECT_FALSE(fs::exists(fixture.Host("ALLUSERS.BKZ")));
}

}  // namespace
}  // namespace talvorn::testing
