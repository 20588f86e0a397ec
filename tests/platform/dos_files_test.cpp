#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/failure.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

void MakeReadOnly(const fs::path& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }

class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() : c_(fs::canonical(temp_.path())) {
    files_.drives().Map('C', c_);
    fs::create_directories(c_ / "WC30");
    fs::create_directories(c_ / "locked");
    WriteText(c_ / "WC30" / "CONFDESC.DAT", "current");
    WriteText(c_ / "WC30" / "CONFDESC.BKZ", "backup");
    WriteText(c_ / "WC30" / "readonly.dat", "keep");
    MakeReadOnly(c_ / "WC30" / "readonly.dat");
    ::chmod((c_ / "locked").c_str(), 0555);
  }

  TempDir temp_;
  fs::path c_;
  DosFiles files_;
};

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

TEST_F(DosFilesTest, TellsFilesDirectoriesAndReadOnlyApart) {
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

TEST_F(DosFilesTest, ReadOnlyFilesCannotBeOpenedForWritingCreatedOverOrErased) {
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

TEST_F(DosFilesTest, OpeningFailsForMissingDirectoriesAndUnmappedDrives) {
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

TEST_F(DosFilesTest, CreatesNewFilesUnderUpperCaseNames) {
  auto records = files_.CreateRecords("c:\\wc30\\confdesc.$$$", 2);
  ASSERT_TRUE(records.has_value());
  records->Close();
  auto text = files_.CreateText("c:\\wc30\\new.txt");
  ASSERT_TRUE(text.has_value());
  text->Close();
  EXPECT_TRUE(fs::exists(c_ / "WC30" / "CONFDESC.$$$"));
  EXPECT_TRUE(fs::exists(c_ / "WC30" / "NEW.TXT"));
}

TEST_F(DosFilesTest, EraseReportsWhatItCouldNotErase) {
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

TEST_F(DosFilesTest, RenameNeverReplacesItsTarget) {
  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\CONFDESC.DAT", "C:\\wc30\\confdesc.bkz"); }), EEXIST);
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.DAT"), "current");
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.BKZ"), "backup");

  // A read-only backup that could not be erased stops the rename as well.
  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\CONFDESC.DAT", "C:\\WC30\\READONLY.DAT"); }), EEXIST);
  EXPECT_EQ(ReadText(c_ / "WC30" / "readonly.dat"), "keep");

  EXPECT_EQ(FailureCode([&] { files_.Rename("C:\\WC30\\MISSING.DAT", "C:\\WC30\\OTHER.DAT"); }), ENOENT);
  EXPECT_NE(FailureCode([&] { files_.Rename("D:\\A", "C:\\B"); }), 0);
}

TEST_F(DosFilesTest, RenameMovesUnderTheNewNameAcrossDirectories) {
  files_.Rename("c:\\wc30\\confdesc.dat", "c:\\wc30\\confdesc.new");
  EXPECT_EQ(ReadText(c_ / "WC30" / "CONFDESC.NEW"), "current");
  EXPECT_FALSE(fs::exists(c_ / "WC30" / "CONFDESC.DAT"));

  fs::create_directories(c_ / "Other");
  files_.Rename("C:\\WC30\\CONFDESC.NEW", "C:\\OTHER\\moved.dat");
  EXPECT_EQ(ReadText(c_ / "Other" / "MOVED.DAT"), "current");
  files_.SyncDirectoryOf("C:\\OTHER\\MOVED.DAT");
}

TEST_F(DosFilesTest, FreeSpaceNeedsAMappedDrive) {
  EXPECT_EQ(files_.FreeSpace("\\WC30\\"), -1);
  EXPECT_EQ(files_.FreeSpace("WC30\\"), -1);
  EXPECT_EQ(files_.FreeSpace(""), -1);
  EXPECT_EQ(files_.FreeSpace("D:\\WC30\\"), -1);
  EXPECT_GT(files_.FreeSpace("C:\\WC30\\"), 0);
  EXPECT_GT(files_.FreeSpace("c:"), 0);
  // A directory still to be made lies on its nearest existing ancestor's file system.
  EXPECT_GT(files_.FreeSpace("C:\\NOT\\YET\\THERE\\"), 0);
}

}  // namespace
}  // namespace talvorn
