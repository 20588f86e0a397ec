#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

void MakeReadOnly(const fs::path& path) {
  std::error_code error;
  fs::permissions(path, static_cast<fs::perms>(0444), error);
  ASSERT_FALSE(error);
}

// Every case runs twice: as the editor sees the board, and with the directories held as
// processing holds them; names must come out the same either way.
class DosFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  DosFilesTest() : c_(fs::canonical(temp_.path())) {
    files_.drives().Map('C', c_);
    fs::create_directories(c_ / "WC30");
    fs::create_directories(c_ / "locked");
    WriteText(c_ / "WC30" / "CONFDESC.DAT", "current");
    WriteText(c_ / "WC30" / "CONFDESC.BKZ", "backup");
    WriteText(c_ / "WC30" / "readonly.dat", "keep");
    MakeReadOnly(c_ / "WC30" / "readonly.dat");
    fs::permissions(c_ / "locked", static_cast<fs::perms>(0555));
    if (GetParam()) hold_.emplace(files_);
  }

  TempDir temp_;
  fs::path c_;
  DosFiles files_;
  std::optional<DosFiles::Hold> hold_;
};

INSTANTIATE_TEST_SUITE_P(HeldOrNot, DosFilesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Held" : "Free"; });

// The errno of the UnexpectedFailure that `action` throws; 0 when it throws none.
template <typename Action>
int FailureCode(Action action) {
  try {
    action();
  } catch (const UnexpectedFailure& failure) {
    return failure.code;
  }
  return 0;
}

TEST_P(DosFilesTest, TellsFilesDirectoriesAndReadOnlyApart) {
  const struct {
    const char* name;
    bool file_exists, directory_exists, read_only, present;
  } cases[] = {
      {"C:\\wc30\\confdesc.dat", true, false, false, true},
      {"C:\\WC30\\READONLY.DAT", true, false, true, false},
      {"C:\\WC30", false, true, false, false},
      {"C:\\WC30\\", false, true, false, false},
      {"C:\\LOCKED", false, true, true, false},
      {"C:\\WC30\\MISSING.DAT", false, false, false, false},
      {"C:\\WC30\\CONFDESC.DAT\\", false, false, false, false},  // a file is no directory
      {"D:\\WC30\\CONFDESC.DAT", false, false, false, false},
      {"", false, true, false, false},  // the current directory
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(files_.FileExists(row.name), row.file_exists);
    EXPECT_EQ(files_.DirectoryExists(row.name), row.directory_exists);
    EXPECT_EQ(files_.IsReadOnly(row.name), row.read_only);
    EXPECT_EQ(files_.IsPresent(row.name), row.present);
  }
}

TEST_P(DosFilesTest, ReadOnlyFilesCannotBeOpenedForWritingCreatedOverOrErased) {
  const char* name = "C:\\WC30\\READONLY.DAT";
  EXPECT_FALSE(files_.OpenRecords(name, 4).has_value());
  EXPECT_FALSE(files_.CreateRecords(name, 4).has_value());
  EXPECT_FALSE(files_.CreateText(name).has_value());
  EXPECT_FALSE(files_.AppendText(name).has_value());
  EXPECT_FALSE(files_.Erase(name));
  EXPECT_EQ(FailureCode([&] { files_.EraseOrFail(name); }), EACCES);
  // Reading is allowed.
  EXPECT_TRUE(files_.OpenText(name).has_value());
  EXPECT_EQ(ReadText(c_ / "WC30" / "readonly.dat"), "keep");
}

TEST_P(DosFilesTest, OpeningFailsForMissingDirectoriesAndUnmappedDrives) {
  EXPECT_FALSE(files_.OpenRecords("C:\\WC30\\MISSING.DAT", 4).has_value());
  EXPECT_FALSE(files_.OpenRecords("C:\\WC30", 4).has_value());
  EXPECT_FALSE(files_.OpenText("C:\\WC30").has_value());
  EXPECT_FALSE(files_.CreateRecords("C:\\NODIR\\NEW.DAT", 4).has_value());
  EXPECT_FALSE(files_.CreateText("C:\\NODIR\\NEW.TXT").has_value());
  EXPECT_FALSE(files_.CreateRecords("D:\\NEW.DAT", 4).has_value());
  EXPECT_FALSE(files_.OpenText("D:\\NEW.DAT").has_value());
  EXPECT_FALSE(files_.AppendText("C:\\WC30\\MISSING.TXT").has_value());
  EXPECT_FALSE(fs::exists(c_ / "NODIR"));
}

// The reason a file would not open for reading comes with the answer, whatever errno
// held before.
TEST_P(DosFilesTest, ReadingGivesTheSystemsReasonItFailed) {
  const struct {
    const char* name;
    int reason;
  } cases[] = {
      {"C:\\WC30\\CONFDESC.DAT", 0},
      {"C:\\WC30\\MISSING.DAT", ENOENT},
      {"C:\\NODIR\\MISSING.DAT", ENOENT},
      {"C:\\WC30", EISDIR},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    int opened = -1;
    errno = EACCES;
    EXPECT_EQ(files_.OpenText(row.name, opened).has_value(), row.reason == 0);
    EXPECT_EQ(opened, row.reason);
    int read = 0;
    errno = EACCES;
    EXPECT_EQ(files_.ReadFileStart(row.name, 4, &read).has_value(), row.reason == 0);
    EXPECT_EQ(read, row.reason);
  }
}

#ifndef _WIN32
// The same for writing: each reason is the system's own, never one made up or left over,
// and a name that leads to no host file gives none. (Windows has other reasons for a
// link and a directory that cannot be written.)
TEST_P(DosFilesTest, WritingGivesTheSystemsReasonItFailed) {
  hold_.reset();  // the link is made behind the seam's back
  fs::create_symlink(c_ / "WC30" / "CONFDESC.DAT", c_ / "WC30" / "LINK.TXT");
  if (GetParam()) hold_.emplace(files_);
  const struct {
    const char* name;
    int append;
    int create;
  } cases[] = {
      {"C:\\WC30\\CONFDESC.DAT", 0, EEXIST},
      {"C:\\WC30\\READONLY.DAT", EACCES, EEXIST},
      {"C:\\WC30\\LINK.TXT", ELOOP, EEXIST},
      {"C:\\WC30", EISDIR, EEXIST},
      {"C:\\NODIR\\MISSING.TXT", ENOENT, ENOENT},
      {"C:\\LOCKED\\NEW.TXT", ENOENT, geteuid() == 0 ? 0 : EACCES},
      {"D:\\NEW.TXT", 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    int appended = -1;
    errno = E2BIG;
    std::optional<TextWriter> writer = files_.AppendText(row.name, appended);
    EXPECT_EQ(appended, row.append);
    if (writer) writer->Close();
    int created = -1;
    errno = E2BIG;
    std::optional<TextWriter> made = files_.CreateText(row.name, created);
    EXPECT_EQ(created, row.create);
    if (made) made->Close();
    int marked = -1;
    errno = E2BIG;
    EXPECT_FALSE(files_.CreateRecords(row.name, 1, marked).has_value());
    EXPECT_EQ(marked, made ? EEXIST : row.create);
  }
}
#endif

TEST_P(DosFilesTest, CreatesNewFilesUnderUpperCaseNames) {
  auto records = files_.CreateRecords("c:\\wc30\\confdesc.$$$", 2);
  ASSERT_TRUE(records.has_value());
  records->Close();
  auto text = files_.CreateText("c:\\wc30\\new.txt");
  ASSERT_TRUE(text.has_value());
  text->Close();
  EXPECT_TRUE(fs::exists(c_ / "WC30" / "CONFDESC.$$$"));
  EXPECT_TRUE(fs::exists(c_ / "WC30" / "NEW.TXT"));
}

TEST_P(DosFilesTest, EraseReportsWhatItCouldNotErase) {
  EXPECT_TRUE(files_.Erase("C:\\wc30\\confdesc.bkz"));
  EXPECT_FALSE(fs::exists(c_ / "WC30" / "CONFDESC.BKZ"));
  EXPECT_FALSE(files_.Erase("C:\\wc30\\confdesc.bkz"));
  EXPECT_FALSE(files_.Erase("C:\\WC30"));
  EXPECT_FALSE(files_.Erase("D:\\X"));
  EXPECT_TRUE(fs::is_directory(c_ / "WC30"));
  EXPECT_EQ(FailureCode([&] { files_.EraseOrFail("C:\\wc30\\confdesc.bkz"); }), ENOENT);
  EXPECT_EQ(FailureCode([&] { files_.EraseOrFail("C:\\wc30\\confdesc.dat"); }), 0);
  EXPECT_FALSE(fs::exists(c_ / "WC30" / "CONFDESC.DAT"));
}

TEST_P(DosFilesTest, RenameNeverReplacesItsTarget) {
  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\CONFDESC.DAT", "C:\\wc30\\confdesc.bkz"); }), EEXIST);
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.DAT"), "current");
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.BKZ"), "backup");

  // A read-only backup that could not be erased stops the rename as well.
  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\CONFDESC.DAT", "C:\\WC30\\READONLY.DAT"); }), EEXIST);
  EXPECT_EQ(ReadText(c_ / "WC30" / "readonly.dat"), "keep");

  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\MISSING.DAT", "C:\\WC30\\OTHER.DAT"); }), ENOENT);
  EXPECT_NE(FailureCode([&] { files_.Rename("D:\\A", "C:\\B"); }), 0);
}

TEST_P(DosFilesTest, RenameMovesUnderTheNewNameAcrossDirectories) {
  files_.Rename("c:\\wc30\\confdesc.dat", "c:\\wc30\\confdesc.new");
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.NEW"), "current");
  EXPECT_FALSE(fs::exists(c_ / "WC30" / "CONFDESC.DAT"));

  fs::create_directories(c_ / "Other");
  files_.Rename("C:\\WC30\\CONFDESC.NEW", "C:\\OTHER\\moved.dat");
  EXPECT_EQ(ReadText(c_ / "Other" / "MOVED.DAT"), "current");
  files_.SyncDirectoryOf("C:\\OTHER\\MOVED.DAT");
}

TEST_P(DosFilesTest, FreeSpaceNeedsAMappedDrive) {
  EXPECT_EQ(files_.FreeSpace("\\WC30\\"), -1);
  EXPECT_EQ(files_.FreeSpace("WC30\\"), -1);
  EXPECT_EQ(files_.FreeSpace(""), -1);
  EXPECT_EQ(files_.FreeSpace("D:\\WC30\\"), -1);
  EXPECT_GT(files_.FreeSpace("C:\\WC30\\"), 0);
  EXPECT_GT(files_.FreeSpace("c:"), 0);
  // A directory still to be made lies on its nearest existing ancestor's file system.
  EXPECT_GT(files_.FreeSpace("C:\\NOT\\YET\\THERE\\"), 0);
}

TEST_P(DosFilesTest, FindsEachNameAsTheDirectoryListsIt) {
  fs::create_directories(c_ / "CASES");
  for (const char* entry : {"Alpha.txt", "beta.TXT", "BETA.txt", "GAMMA.TXT", "gamma.txt"}) {
    WriteText(c_ / "CASES" / entry, entry);
  }
  const struct {
    const char* name;
    const char* entry;
  } cases[] = {
      {"c:\\cases\\alpha.txt", "Alpha.txt"},
      {"C:\\CASES\\BETA.TXT", "BETA.txt"},  // of two other spellings, the first in byte order
      {"C:\\cases\\gamma.txt", "gamma.txt"},  // the exact spelling first
      {"c:\\CASES\\Gamma.txt", "GAMMA.TXT"},  // then the upper-case one
      {"C:\\CASES\\delta.txt", "DELTA.TXT"},  // a new name is upper case
      {"C:\\cases\\..\\CASES\\alpha.txt", "Alpha.txt"},
      {"C:/Cases/Alpha.TXT", "Alpha.txt"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(files_.Resolve(row.name), c_ / "CASES" / row.entry);
    EXPECT_EQ(files_.Resolve(row.name), ResolveDosPath(files_.drives(), row.name));
  }
}

TEST(DosFilesHeldTest, FollowsTheProgramsOwnChangesWhileHeld) {
  TempDir temp;
  const fs::path c = fs::canonical(temp.path());
  fs::create_directories(c / "MSGS");
  WriteText(c / "MSGS" / "later.dat", "theirs");
  DosFiles files;
  files.drives().Map('C', c);
  {
    DosFiles::Hold hold(files);
    EXPECT_EQ(files.Resolve("C:\\MSGS\\LATER.DAT"), c / "MSGS" / "later.dat");
    EXPECT_TRUE(files.IsPresent("C:\\MSGS\\LATER.DAT"));

    files.Rename("C:\\MSGS\\LATER.DAT", "C:\\MSGS\\SOON.DAT");
    EXPECT_EQ(files.Resolve("C:\\MSGS\\LATER.DAT"), c / "MSGS" / "LATER.DAT");
    EXPECT_FALSE(files.FileExists("C:\\MSGS\\later.dat"));
    EXPECT_EQ(ReadText(c / "MSGS" / "SOON.DAT"), "theirs");
    files.Rename("C:\\MSGS\\soon.dat", "c:\\msgs\\later.dat");
    EXPECT_TRUE(files.FileExists("C:\\MSGS\\LATER.DAT"));
    EXPECT_TRUE(files.Erase("C:\\msgs\\Later.Dat"));
    EXPECT_FALSE(files.FileExists("C:\\MSGS\\LATER.DAT"));
    auto created = files.CreateText("c:\\msgs\\new.txt");
    ASSERT_TRUE(created.has_value());
    created->Close();
    EXPECT_TRUE(files.IsPresent("C:\\MSGS\\New.Txt"));
    EXPECT_TRUE(files.Erase("C:\\MSGS\\NEW.TXT"));
    EXPECT_TRUE(fs::is_empty(c / "MSGS"));

    // A stale list never makes a rename replace a file that someone else made.
    WriteText(c / "MSGS" / "TAKEN.DAT", "theirs");
    WriteText(c / "MSGS" / "MINE.DAT", "mine");
    files.Rename("C:\\MSGS\\mine.dat", "C:\\MSGS\\MINE.$$$");  // listed as absent
    EXPECT_NE(FailureCode([&] { files.Rename("C:\\MSGS\\MINE.$$$", "C:\\MSGS\\TAKEN.DAT"); }), 0);
    EXPECT_EQ(ReadText(c / "MSGS" / "TAKEN.DAT"), "theirs");
  }
  // Holding again lists the directories again.
  DosFiles::Hold hold(files);
  EXPECT_TRUE(files.IsPresent("C:\\MSGS\\taken.dat"));
}

// The check before a run learns what it will ask of thousands of files at once, on
// several threads; every answer must be what asking one name at a time gives.
TEST(DosFilesHeldTest, LearningAheadAnswersAsAskingOneByOne) {
  TempDir temp;
  const fs::path c = fs::canonical(temp.path());
  fs::create_directories(c / "MSGS");
  std::vector<std::string> names;
  for (int i = 0; i < 1100; ++i) {  // enough for a helper thread
    const std::string name = "F" + std::to_string(i);
    const fs::path path = c / "MSGS" / name;
    switch (i % 6) {
      case 0: WriteText(path, "x"); break;
      case 1: WriteText(path, "x"); MakeReadOnly(path); break;
      case 2: fs::create_directory(path); break;
      case 3: fs::create_symlink("F0", path); break;
      case 4: fs::create_symlink("NOWHERE", path); break;
      case 5: break;  // missing
    }
    names.push_back("C:\\MSGS\\" + name);
    names.push_back("c:\\msgs\\" + name);  // a name may come twice, in any case
  }
  DosFiles one_by_one;
  one_by_one.drives().Map('C', c);
  DosFiles learning;
  learning.drives().Map('C', c);
  DosFiles::Hold hold(learning);
  learning.LearnAttributes(std::vector<std::string_view>(names.begin(), names.end()));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(learning.FileExists(name), one_by_one.FileExists(name));
    EXPECT_EQ(learning.DirectoryExists(name), one_by_one.DirectoryExists(name));
    EXPECT_EQ(learning.IsReadOnly(name), one_by_one.IsReadOnly(name));
    EXPECT_EQ(learning.IsPresent(name), one_by_one.IsPresent(name));
    EXPECT_EQ(learning.StampOf(name), one_by_one.StampOf(name));
  }
}

// The journal's commit records each file's stamp; while held, one a file brought from
// before (a rename keeps it) is not asked of the disk again, but a file opened to be
// written is.
TEST(DosFilesHeldTest, KnownStampsFollowRenamesAndWrites) {
  TempDir temp;
  const fs::path c = fs::canonical(temp.path());
  fs::create_directories(c / "MSGS");
  WriteText(c / "MSGS" / "MSG001.DAT", "messages");
  WriteText(c / "MSGS" / "USERS.DAT", "0123456789");
  DosFiles files;
  files.drives().Map('C', c);
  DosFiles::Hold hold(files);
  ASSERT_TRUE(files.IsPresent("C:\\MSGS\\MSG001.DAT"));
  ASSERT_TRUE(files.IsPresent("C:\\MSGS\\USERS.DAT"));
  const std::optional<DosFiles::FileStamp> before = files.StampOf("C:\\MSGS\\MSG001.DAT");
  files.Rename("C:\\MSGS\\MSG001.DAT", "C:\\MSGS\\MSG002.DAT");
  EXPECT_EQ(files.KnownStampOf("C:\\MSGS\\MSG002.DAT"), before);
  EXPECT_EQ(files.KnownStampOf("C:\\MSGS\\MSG001.DAT"), std::nullopt);

  {
    std::optional<RecordFile> users = files.OpenRecords("C:\\MSGS\\USERS.DAT", 5);
    ASSERT_TRUE(users.has_value());
    files.Rename("C:\\MSGS\\USERS.DAT", "C:\\MSGS\\USERS.NEW");
    users->Seek(2);
    const uint8_t record[5] = {'a', 'b', 'c', 'd', 'e'};
    users->Write(record);
    users->Close();
  }
  const std::optional<DosFiles::FileStamp> written = files.KnownStampOf("C:\\MSGS\\USERS.NEW");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size, 15u);
  EXPECT_EQ(written, files.StampOf("C:\\MSGS\\USERS.NEW"));
}

// Under a run's journal a directory's flush waits for the commit, and a given-up run
// flushes nothing; a file's flush meanwhile only starts its write-back.
TEST(DosFilesHeldTest, DeferredSyncsWaitForTheFlushOrAreDropped) {
  TempDir temp;
  const fs::path c = fs::canonical(temp.path());
  fs::create_directories(c / "WC30" / "SUB");
  struct Flushes : DosFiles {
    std::vector<std::string> flushed;
    void FlushDirectoryOf(std::string_view name) override {
      flushed.emplace_back(name);
      DosFiles::FlushDirectoryOf(name);
    }
  } files;
  files.drives().Map('C', c);
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "flushed" : "dropped");
    files.flushed.clear();
    files.DeferSyncs();
    std::optional<TextWriter> text = files.CreateText(commit ? "C:\\WC30\\A.TXT" : "C:\\WC30\\B.TXT");
    ASSERT_TRUE(text.has_value());
    text->WriteLine("line");
    text->Sync();
    text->Close();
    files.SyncDirectoryOf("C:\\WC30\\A.TXT");
    files.SyncDirectoryOf("C:\\WC30\\SUB\\X");
    files.SyncDirectoryOf("C:\\WC30\\B.TXT");
    EXPECT_TRUE(files.flushed.empty());
    if (commit) {
      files.FlushDeferredSyncs();
      // Once each, a directory before the one that holds it.
      EXPECT_EQ(files.flushed, (std::vector<std::string>{"C:\\WC30\\SUB\\X", "C:\\WC30\\A.TXT"}));
    } else {
      files.DropDeferredSyncs();
      EXPECT_TRUE(files.flushed.empty());
    }
    // Deferring has ended: a flush is at once again.
    files.SyncDirectoryOf("C:\\WC30\\A.TXT");
    EXPECT_EQ(files.flushed.back(), "C:\\WC30\\A.TXT");
  }
}

}  // namespace
}  // namespace talvorn
