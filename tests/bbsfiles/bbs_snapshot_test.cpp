/*
 * Checks what ReadBbsConfiguration loads from a board, when it switches deletions off, and which
 * boards it refuses. A test typically writes a fresh sample board, patches or damages its files,
 * and only then reads it. The form taking a run and a front end shows its outcome in their fields;
 * the form taking files and a directory returns the snapshot or the stop itself. Most tests set a
 * free-space figure, so that the machine's own disk does not decide the result.
 */
#include "bbsfiles/bbs_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bbs_fixture.h"
#include "model/processing_step.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn::testing {
namespace {

// 64 bits wide, so that products such as 6 * 1024 * kGiB do not overflow an int.
constexpr int64_t kGiB = int64_t{1} << 30;

struct PatchableBoard {
  BoardFixture fixture;
  // Read from the disk at each call, so it follows any patch made before.
  int64_t user_file_size() const { return static_cast<int64_t>(std::filesystem::file_size(fixture.Host("ALLUSERS.DAT"))); }
  // The whole file is read, changed and written back, so the change may also resize or empty it.
  void Patch(const std::string& name, const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> bytes = fixture.Bytes(name);
    change(bytes);
    sample::WriteBytes(fixture.Host(name), bytes);
  }
};

// Tests reach fixture and Patch by plain name. GoogleTest builds a new object for each test, so no
// patch carries over to another.
struct SnapshotTest : ::testing::Test, PatchableBoard {};

TEST_F(SnapshotTest, LoadsTheFirstRecordsAndTheCount) {
  // Both files must hold a second record; otherwise the comparisons below could not tell reading
  // the first record from reading the whole file.
  ASSERT_EQ(fixture.board.layout.makewild_records, 2);
  ASSERT_EQ(fixture.board.layout.node_records, 2);
  BbsRun& bbs = fixture.bbs;
  bbs.files.free_space = 100 * kGiB;
  ReadBbsConfiguration(bbs.run, bbs.front);

  const std::vector<uint8_t> makewild = fixture.Bytes("MAKEWILD.DAT");
  const std::vector<uint8_t> nodeinfo = fixture.Bytes("NODEINFO.DAT");
  EXPECT_EQ(bbs.run.makewild_record, std::vector<uint8_t>(makewild.begin(), makewild.begin() + makewild::kRecordSize));
  EXPECT_EQ(bbs.run.node_info_record, std::vector<uint8_t>(nodeinfo.begin(), nodeinfo.begin() + nodeinfo::kRecordSize));
  EXPECT_EQ(bbs.run.OldConferenceCount, 12);
  // Before any edit the new count equals the old one.
  EXPECT_EQ(bbs.run.NewConferenceCount, 12);
  EXPECT_EQ(UserPath(bbs.run.makewild_record), "C:\\WC30\\");
  EXPECT_EQ(NodeInfoPath(bbs.run.makewild_record), "C:\\WC30\\");
  EXPECT_TRUE(bbs.run.DeletionsAllowed);
  // Free space is asked of the directory that holds ALLUSERS.DAT.
  EXPECT_EQ(bbs.files.free_space_asked, std::vector<std::string>{"C:\\WC30\\"});
  EXPECT_EQ(bbs.front.deletions_refused, 0);
}

struct GuardCase {
  const char* what;
  int64_t free_beyond_two_copies;  // F - 2S, or F itself when `absolute`
  bool absolute;
  bool allowed;
};

// F - 2 x S in 64 bits against 1,000,000 bytes, equal passing.
TEST_F(SnapshotTest, DiskSpaceGuard) {
  // S is the size of ALLUSERS.DAT as the fixture wrote it; the guard wants room for two such files
  // and 1,000,000 bytes more.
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
    // A new run for each case, so deletions_refused starts from nothing and can be compared with
    // exactly 0 or 1.
    BbsRun bbs(fixture.board.root);
    // Relative cases add 2S back, so the guard's subtraction yields the figure in the table:
    // 999,999 becomes F = 2S + 999,999, one byte under the limit. Absolute cases are passed on as
    // they are, so -1 reaches the guard as -1.
    bbs.files.free_space = c.absolute ? c.free_beyond_two_copies : c.free_beyond_two_copies + two_copies;
    ReadBbsConfiguration(bbs.run, bbs.front);
    EXPECT_EQ(bbs.run.DeletionsAllowed, c.allowed);
    EXPECT_EQ(bbs.front.deletions_refused, c.allowed ? 0 : 1) << "the warning is given only when deletions are off";
  }
}

TEST_F(SnapshotTest, LowerCaseDriveLetterNamesTheSameDrive) {
  Patch("MAKEWILD.DAT", [](std::vector<uint8_t>& bytes) {
    PutLengthPrefixed(bytes, makewild::kUserPathOffset, makewild::kUserPathMax, "c:\\wc30\\");
  });
  BbsRun bbs(fixture.board.root);
  ReadBbsConfiguration(bbs.run, bbs.front);
  // The qualified call goes past the override in TestFiles, so it is not recorded. That is why the
  // list checked below holds just the one question asked by the read itself.
  const int64_t lower = bbs.files.DosFiles::FreeSpace("c:\\wc30\\");
  EXPECT_GE(lower, 0);
  // Both spellings name one file system; other tests writing to it meanwhile may move the
  // figure a little between the two readings.
  EXPECT_NEAR(static_cast<double>(lower), static_cast<double>(bbs.files.DosFiles::FreeSpace("C:\\WC30\\")),
              256.0 * 1024 * 1024);
  EXPECT_EQ(bbs.files.free_space_asked, std::vector<std::string>{"c:\\wc30\\"});
  // The real figure decides (the test machine's disk may be nearly full).
  EXPECT_EQ(bbs.run.DeletionsAllowed, lower - 2 * user_file_size() >= 1'000'000);
}

// A host path starts with a slash and names no drive, yet it leads to the real ALLUSERS.DAT. The
// read therefore gets as far as the space check, and the expected outcome is a refusal of
// deletions, not a stop.
TEST_F(SnapshotTest, UserPathWithoutDriveLetterSwitchesDeletionsOff) {
  std::string host_dir = fixture.Host("").string();
  if (host_dir.back() != '/') host_dir += '/';
  // The path has to fit the field in MAKEWILD.DAT; a shortened one would name another directory
  // and test something else.
  if (host_dir.size() > makewild::kUserPathMax) GTEST_SKIP() << "temporary directory path too long";
  Patch("MAKEWILD.DAT", [&](std::vector<uint8_t>& bytes) {
    PutLengthPrefixed(bytes, makewild::kUserPathOffset, makewild::kUserPathMax, host_dir);
  });
  // No figure is set here, so the lookup in DosFiles itself has to deal with the path.
  BbsRun bbs(fixture.board.root);
  ReadBbsConfiguration(bbs.run, bbs.front);
  EXPECT_FALSE(bbs.run.DeletionsAllowed);
  EXPECT_EQ(bbs.front.deletions_refused, 1);
}

struct RefusalCase {
  const char* what;
  std::function<void(PatchableBoard&)> damage;
  // Compared as a whole, so a change of wording in the reader has to be repeated here.
  std::string message;
};

// Boards the files cannot represent, or whose user file disagrees with the count, stop
// the run with a fatal error before anything is changed.
TEST(SnapshotRefusal, BoardsThatCannotBeProcessedAreRefused) {
  const auto set_count = [](uint16_t count) {
    // The count is captured by value because the returned function outlives this call. The inner
    // one may capture by reference, since Patch runs it at once.
    return [count](PatchableBoard& t) {
      t.Patch("MAKEWILD.DAT", [&](std::vector<uint8_t>& b) { PutU16(b, makewild::kConferenceCountOffset, count); });
    };
  };
  // Records take 870 bytes plus 4 for each conference: 11, 12 and 13 conferences need 914, 918 and
  // 922. A count of 1001 disagrees with the user file too, so its message also shows that the
  // limit is reported ahead of the mismatch. The altered length, 4870, is what 1000 conferences
  // would need.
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
    // Damage stays in the files, so each case gets a board of its own, damaged before the run
    // reads it.
    PatchableBoard test;
    c.damage(test);
    BbsRun bbs(test.fixture.board.root);
    bbs.files.free_space = 100 * kGiB;
    // EndOf turns the stop into a value that can be compared; the text is then taken from the
    // front end.
    EXPECT_EQ(EndOf(ReadBbsConfiguration(bbs.run, bbs.front)), RunEnd::kStopped) << "not refused";
    EXPECT_EQ(bbs.front.stopped, c.message);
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
    board.bbs.files.free_space = 100 * kGiB;
    // This form takes the directory directly and involves no front end, so the stop is examined in
    // the returned value.
    const StopOr<BbsSnapshot> read = ReadBbsConfiguration(board.bbs.files, "C:\\WC30\\");
    if (!read.stopped()) {
      // There is no stop to look into in this case, so the loop goes on to the next file.
      ADD_FAILURE() << "no failure";
      continue;
    }
    if (c.said.empty()) {
      // A file that is missing is a failed opening, with the system's reason.
      ASSERT_TRUE(read.stop().failure.has_value()) << read.stop().message;
      EXPECT_EQ(read.stop().failure->code, ENOENT);
      continue;
    }
    // Searched for, not compared whole, so the message may carry more text around it.
    EXPECT_NE(read.stop().message.find(c.said), std::string::npos) << read.stop().message;
    // A short file was opened without trouble, so there is no system error to attach.
    EXPECT_FALSE(read.stop().failure.has_value());
  }
  BoardFixture board;
  // Appending leaves the 301 records of 918 bytes whole and adds 4 bytes: 276,318 becomes 276,322,
  // which is no multiple of 918.
  std::ofstream(board.Host("ALLUSERS.DAT"), std::ios::binary | std::ios::app) << "part";
  board.bbs.files.free_space = 100 * kGiB;
  EXPECT_FALSE(ReadBbsConfiguration(board.bbs.files, "C:\\WC30\\").stopped());
}

// A user file that will not open says why as the system does: not a reason made up from
// whether some regular file has the name.
TEST(SnapshotUserFile, OneThatWillNotOpenGivesTheSystemsReason) {
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
    // The errno value expected from the failed opening.
    int reason;
  } cases[] = {
      {"missing", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, ENOENT},
      {"a directory",
       [](const std::filesystem::path& path) {
         // The name still exists but is no regular file. A reader that only asked whether such a
         // file is there would report it missing, with ENOENT in place of EISDIR.
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       EISDIR},
      {"read-only",
       [](const std::filesystem::path& path) {
         // The file can still be read, so EACCES shows that the reader opens it for writing as
         // well.
         std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
       },
       EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFixture board;
    c.spoil(board.Host("ALLUSERS.DAT"));
    board.bbs.files.free_space = 100 * kGiB;
    const StopOr<BbsSnapshot> read = ReadBbsConfiguration(board.bbs.files, "C:\\WC30\\");
    // Asserted, because the lines below look into the stop and then into its failure, and neither
    // may be absent.
    ASSERT_TRUE(read.stopped());
    ASSERT_TRUE(read.stop().failure.has_value()) << read.stop().message;
    EXPECT_EQ(read.stop().failure->code, c.reason) << read.stop().message;
    // The stop's message is the failure's own text with nothing added.
    EXPECT_EQ(read.stop().message, read.stop().failure->what());
  }
}

}  // namespace
}  // namespace talvorn::testing
