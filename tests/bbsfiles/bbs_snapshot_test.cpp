#include "app/exit_codes.h"
#include "bbsfiles/bbs_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "bbs_fixture.h"
#include "app/list/list_front_end.h"
#include "model/processing_step.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

struct PatchableBoard {
  BoardFixture fixture;
  int64_t user_file_size() const { return static_cast<int64_t>(std::filesystem::file_size(fixture.Host("ALLUSERS.DAT"))); }
  void Patch(const std::string& name, const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> bytes = fixture.Bytes(name);
    change(bytes);
    sample::WriteBytes(fixture.Host(name), bytes);
  }
};

struct SnapshotTest : ::testing::Test, PatchableBoard {};

TEST_F(SnapshotTest, LoadsTheFirstRecordsAndTheCount) {
  ASSERT_EQ(fixture.board.layout.makewild_records, 2);
  ASSERT_EQ(fixture.board.layout.node_records, 2);
  BbsRun& run = fixture.run;
  run.files.free_space = 100 * kGiB;
  ReadBbsConfiguration(run.state);

  const std::vector<uint8_t> makewild = fixture.Bytes("MAKEWILD.DAT");
  const std::vector<uint8_t> nodeinfo = fixture.Bytes("NODEINFO.DAT");
  EXPECT_EQ(run.state.run.makewild_record, std::vector<uint8_t>(makewild.begin(), makewild.begin() + makewild::kRecordSize));
  EXPECT_EQ(run.state.run.node_info_record, std::vector<uint8_t>(nodeinfo.begin(), nodeinfo.begin() + nodeinfo::kRecordSize));
  EXPECT_EQ(run.state.run.OldConferenceCount, 12);
  EXPECT_EQ(run.state.run.NewConferenceCount, 12);
  EXPECT_EQ(UserPath(run.state.run.makewild_record), "C:\\WC30\\");
  EXPECT_EQ(NodeInfoPath(run.state.run.makewild_record), "C:\\WC30\\");
  EXPECT_TRUE(run.state.run.DeletionsAllowed);
  // Free space is asked of the directory that holds ALLUSERS.DAT.
  EXPECT_EQ(run.files.free_space_asked, std::vector<std::string>{"C:\\WC30\\"});
  EXPECT_TRUE(run.console.screens_at_keys().empty());
}

struct GuardCase {
  const char* what;
  int64_t free_beyond_two_copies;  // F - 2S, or F itself when `absolute`
  bool absolute;
  bool allowed;
};

// F - 2 x S in 64 bits against 1,000,000 bytes, equal passing.
TEST_F(SnapshotTest, DiskSpaceGuard) {
  const int64_t two_copies = 2 * user_file_size();
  const GuardCase cases[] = {
      {"exactly 1,000,000 to spare", 1'000'000, false, true},
      {"999,999 to spare", 999'999, false, false},
      {"nothing to spare", 0, false, false},
      {"invalid drive", -1, true, false},
      {"no free space", 0, true, false},
      // A 32-bit difference would wrap these to 500,000 and to a negative figure.
      {"4 GiB + 500,000 to spare", 4 * kGiB + 500'000, false, true},
      {"2 GiB + 1,000,000 to spare", 2 * kGiB + 1'000'000, false, true},
      {"6 TiB free", 6 * 1024 * kGiB, true, true},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    BbsRun run(fixture.board.root, {kKeyEnter});
    run.files.free_space = c.absolute ? c.free_beyond_two_copies : c.free_beyond_two_copies + two_copies;
    ReadBbsConfiguration(run.state);
    EXPECT_EQ(run.state.run.DeletionsAllowed, c.allowed);
    EXPECT_EQ(run.console.keys_left(), c.allowed ? 1u : 0u) << "the warning waits for a key only when shown";
  }
}

TEST_F(SnapshotTest, ShortSpaceShowsTheWarningWindowAndRestoresTheScreen) {
  BbsRun run(fixture.board.root, {kKeyEsc});
  run.screen.Fill(Rect{1, 1, 80, 25}, 0xB0, 0x17);
  const VideoBuffer before = run.screen.buffer();
  run.files.free_space = 0;
  ReadBbsConfiguration(run.state);
  EXPECT_FALSE(run.state.run.DeletionsAllowed);

  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  const VideoBuffer& shown = run.console.screens_at_keys()[0];
  EXPECT_EQ(shown.At(17, 8).ch, 0xD5);
  EXPECT_EQ(shown.At(63, 8).ch, 0xB8);
  EXPECT_EQ(shown.At(17, 15).ch, 0xD4);
  EXPECT_EQ(shown.At(63, 15).ch, 0xBE);
  EXPECT_EQ(shown.At(17, 8).attr, 0x4E);
  // The interior is 45 columns wide: 26- and 27-character lines start at its column 10.
  EXPECT_EQ(shown.RowText(8).substr(35, 8), " Error! ");
  EXPECT_EQ(shown.RowAttrs(8).substr(35, 8), std::string(8, '\x4F'));
  EXPECT_EQ(shown.RowText(10).substr(17, 45), std::string(9, ' ') + "Insufficient Disk Space to" + std::string(10, ' '));
  EXPECT_EQ(shown.RowText(11).substr(26, 26), "allow conference DELETIONS");
  EXPECT_EQ(shown.RowText(13).substr(26, 27), "Press any key to continue..");
  EXPECT_EQ(shown.RowAttrs(10).substr(26, 26), std::string(26, '\x4E'));
  EXPECT_EQ(shown.RowAttrs(13).substr(26, 27), std::string(27, '\x4F'));
  EXPECT_EQ(shown.RowText(12).substr(17, 45), std::string(45, ' '));
  EXPECT_EQ(shown.RowText(14).substr(17, 45), std::string(45, ' '));

  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(run.screen.buffer().RowText(row), before.RowText(row)) << row;
    EXPECT_EQ(run.screen.buffer().RowAttrs(row), before.RowAttrs(row)) << row;
  }
}

TEST_F(SnapshotTest, LowerCaseDriveLetterNamesTheSameDrive) {
  Patch("MAKEWILD.DAT", [](std::vector<uint8_t>& bytes) {
    PutLengthPrefixed(bytes, makewild::kUserPathOffset, makewild::kUserPathMax, "c:\\wc30\\");
  });
  BbsRun run(fixture.board.root, {kKeyEnter});
  ReadBbsConfiguration(run.state);
  const int64_t lower = run.files.DosFiles::FreeSpace("c:\\wc30\\");
  EXPECT_GE(lower, 0);
  // Both spellings name one file system; other tests writing to it meanwhile may move the
  // figure a little between the two readings.
  EXPECT_NEAR(static_cast<double>(lower), static_cast<double>(run.files.DosFiles::FreeSpace("C:\\WC30\\")),
              256.0 * 1024 * 1024);
  EXPECT_EQ(run.files.free_space_asked, std::vector<std::string>{"c:\\wc30\\"});
  // The real figure decides (the test machine's disk may be nearly full).
  EXPECT_EQ(run.state.run.DeletionsAllowed, lower - 2 * user_file_size() >= 1'000'000);
}

TEST_F(SnapshotTest, UserPathWithoutDriveLetterSwitchesDeletionsOff) {
  std::string host_dir = fixture.Host("").string();
  if (host_dir.back() != '/') host_dir += '/';
  if (host_dir.size() > makewild::kUserPathMax) GTEST_SKIP() << "temporary directory path too long";
  Patch("MAKEWILD.DAT", [&](std::vector<uint8_t>& bytes) {
    PutLengthPrefixed(bytes, makewild::kUserPathOffset, makewild::kUserPathMax, host_dir);
  });
  BbsRun run(fixture.board.root, {kKeyEnter});
  ReadBbsConfiguration(run.state);
  EXPECT_FALSE(run.state.run.DeletionsAllowed);
  EXPECT_EQ(run.console.keys_left(), 0u);
}

struct RefusalCase {
  const char* what;
  std::function<void(PatchableBoard&)> damage;
  std::string message;
};

// Boards the files cannot represent, or whose user file disagrees with the count, stop
// the run with a fatal error before anything is changed.
TEST(SnapshotRefusal, BoardsThatCannotBeProcessedAreRefused) {
  const auto set_count = [](uint16_t count) {
    return [count](PatchableBoard& t) {
      t.Patch("MAKEWILD.DAT", [&](std::vector<uint8_t>& b) { PutU16(b, makewild::kConferenceCountOffset, count); });
    };
  };
  const RefusalCase cases[] = {
      {"count above 1000", set_count(1001), "MAKEWILD.DAT holds 1001 conferences; at most 1000 fit"},
      {"count 65535", set_count(65535), "MAKEWILD.DAT holds 65535 conferences; at most 1000 fit"},
      {"count below the user file's", set_count(11), "ALLUSERS.DAT: records of 918 bytes, 11 confs need 914"},
      {"count above the user file's", set_count(13), "ALLUSERS.DAT: records of 918 bytes, 13 confs need 922"},
      {"header's record length altered",
       [](PatchableBoard& t) {
         t.Patch("ALLUSERS.DAT", [](std::vector<uint8_t>& b) { PutU32(b, allusers::kHeaderRecordLengthOffset, 4870); });
       },
       "ALLUSERS.DAT: records of 4870 bytes, 12 confs need 918"},
      {"header cut short",
       [](PatchableBoard& t) { t.Patch("ALLUSERS.DAT", [](std::vector<uint8_t>& b) { b.resize(917); }); },
       "ALLUSERS.DAT too short: 917 bytes, 12 confs need 918"},
      {"empty user file",
       [](PatchableBoard& t) { t.Patch("ALLUSERS.DAT", [](std::vector<uint8_t>& b) { b.clear(); }); },
       "ALLUSERS.DAT too short: 0 bytes, 12 confs need 918"},
      {"makewild missing",
       [](PatchableBoard& t) { std::filesystem::remove(t.fixture.Host("MAKEWILD.DAT")); },
       "Error opening: C:\\WC30\\MAKEWILD.DAT"},
      {"nodeinfo missing",
       [](PatchableBoard& t) { std::filesystem::remove(t.fixture.Host("NODEINFO.DAT")); },
       "Error opening: C:\\WC30\\NODEINFO.DAT"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    PatchableBoard test;
    c.damage(test);
    BbsRun run(test.fixture.board.root, {kKeyEnter});
    run.files.free_space = 100 * kGiB;
    EXPECT_FALSE(ReadBbsConfiguration(run.state)) << "not refused";
    EXPECT_NE(run.ErrorFileText().find("\r\n" + c.message + "\r\n"), std::string::npos)
        << run.ErrorFileText();
  }
}

// A file cut short is named with by how much; a missing one is a failure to open it. A
// user file ending in a partial record is no refusal: the update carries it.
TEST_F(SnapshotTest, TruncatedFilesAreNamed) {
  struct Case {
    const char* name;
    size_t keep;  // bytes kept; SIZE_MAX: the file is removed
    std::string said;
  };
  const Case cases[] = {
      {"MAKEWILD.DAT", makewild::kRecordSize - 1,
       "File too short: C:\\WC30\\MAKEWILD.DAT holds " + std::to_string(makewild::kRecordSize - 1) +
           " bytes, 1 fewer than the " + std::to_string(makewild::kRecordSize) + " it needs"},
      {"NODEINFO.DAT", nodeinfo::kRecordSize - 1,
       "File too short: C:\\WC30\\NODEINFO.DAT holds " + std::to_string(nodeinfo::kRecordSize - 1) +
           " bytes, 1 fewer than the " + std::to_string(nodeinfo::kRecordSize) + " it needs"},
      {"ALLUSERS.DAT", SIZE_MAX, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    if (c.keep == SIZE_MAX) {
      std::filesystem::remove(board.Host(c.name));
    } else {
      std::filesystem::resize_file(board.Host(c.name), c.keep);
    }
    board.run.files.free_space = 100 * kGiB;
    try {
      ReadBbsConfiguration(board.run.state.run.files, "C:\\WC30\\");
      ADD_FAILURE() << "no failure";
    } catch (const StepError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
      EXPECT_FALSE(c.said.empty());
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.code, ENOENT);
      EXPECT_TRUE(c.said.empty());
    }
  }
  BoardFixture board;
  std::ofstream(board.Host("ALLUSERS.DAT"), std::ios::binary | std::ios::app) << "part";
  board.run.files.free_space = 100 * kGiB;
  EXPECT_NO_THROW(ReadBbsConfiguration(board.run.state.run.files, "C:\\WC30\\"));
}

}  // namespace
}  // namespace talvorn::testing
