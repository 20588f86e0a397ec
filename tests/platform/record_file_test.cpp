/*
 * Exercises RecordFile on real files in a temporary directory, using seven-byte records. Pattern
 * makes recognisable records and Bytes joins them into the exact file contents expected, so each
 * result can be checked both through the record calls and as raw bytes. The tests follow one
 * position, counted in whole records, through writing, seeking, reading to the end, growth by a
 * second handle and a move. ReadNext reports the end by returning false, while ReadExact throws,
 * which ReadFailureCode turns into a number.
 */
#include "platform/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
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

constexpr size_t kSize = 7;
using Record = std::array<uint8_t, kSize>;

// Byte n of the whole sequence, with n = seed * 7 + i, is (n * 73 + 11) mod 256: 11, 84, 157 and
// so on. As 73 is odd, any 256 consecutive n give 256 different bytes, and seeds 0 to 39 cover 280
// of them.
Record Pattern(int seed) {
  Record record;
  for (size_t i = 0; i < kSize; ++i) record[i] = static_cast<uint8_t>((seed * kSize + i) * 73 + 11);
  return record;
}

std::string Bytes(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) text.append(record.begin(), record.end());
  return text;
}

// Gives the code that ReadExact throws with, or 0 when it read a whole record.
int ReadFailureCode(RecordFile& file) {
  Record record{};
  try {
    file.ReadExact(record);
  } catch (const UnexpectedFailure& failure) {
    return failure.code;
  }
  return 0;
}

TEST(RecordFileTest, WritesAndRereadsByteExact) {
  TempDir temp;
  const fs::path path = temp.path() / "RECORDS.DAT";
  {
    auto file = RecordFile::Create(path, kSize);
    ASSERT_TRUE(file.has_value());
    for (int i = 0; i < 40; ++i) file->Write(Pattern(i));  // every byte value shows up
    file->Sync();
    file->Close();
  }
  std::vector<Record> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(Pattern(i));
  // Records lie back to back with no header or separator, so 40 of them take exactly 280 bytes.
  EXPECT_EQ(ReadText(path), Bytes(expected));

  auto file = RecordFile::Open(path, kSize);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->SizeBytes(), 40 * kSize);
  EXPECT_EQ(file->RecordCount(), 40u);
  // Rewriting one record in place leaves its neighbours alone.
  file->Seek(3);
  file->Write(Pattern(99));
  // Writing moves the position on by one record, from 3 to 4, just as reading does.
  EXPECT_EQ(file->Position(), 4u);
  expected[3] = Pattern(99);
  file->Seek(0);
  Record record{};
  for (const Record& want : expected) {
    ASSERT_FALSE(file->AtEnd());
    file->ReadExact(record);
    EXPECT_EQ(record, want);
  }
  EXPECT_TRUE(file->AtEnd());
  EXPECT_FALSE(file->ReadNext(record));
  file->Close();
  EXPECT_EQ(ReadText(path), Bytes(expected));
}

TEST(RecordFileTest, APartialRecordIsNotARecord) {
  TempDir temp;
  const fs::path path = temp.path() / "SHORT.DAT";
  // Two records and three bytes make 17 bytes, and 17 / 7 leaves a count of 2.
  WriteText(path, Bytes({Pattern(1), Pattern(2)}) + "abc");
  auto file = RecordFile::Open(path, kSize);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->RecordCount(), 2u);
  Record record{};
  EXPECT_TRUE(file->ReadNext(record));
  EXPECT_TRUE(file->ReadNext(record));
  EXPECT_EQ(record, Pattern(2));
  EXPECT_FALSE(file->AtEnd());  // the partial record's bytes are still there
  // A failed ReadNext must neither fill part of the buffer nor move the position.
  EXPECT_FALSE(file->ReadNext(record));
  EXPECT_EQ(record, Pattern(2));  // left as it was
  EXPECT_EQ(file->Position(), 2u);
  EXPECT_EQ(ReadFailureCode(*file), kDiskReadError);
  // Its bytes are reached as bytes; the record position stays where it was.
  std::array<uint8_t, 3> piece{};
  file->ReadBytesAt(2 * kSize, piece);
  EXPECT_EQ(std::string(piece.begin(), piece.end()), "abc");
  std::array<uint8_t, 4> beyond{};
  // Four bytes from offset 14 would end at 18, past the 17 in the file. A short read throws
  // instead of returning what there is.
  EXPECT_THROW(file->ReadBytesAt(2 * kSize, beyond), UnexpectedFailure);
  // Offsets 15 to 17 are written: x and y replace b and c, and z makes the file one byte longer.
  file->WriteBytesAt(2 * kSize + 1, std::array<uint8_t, 3>{'x', 'y', 'z'});
  EXPECT_EQ(file->Position(), 2u);
  file->Close();
  EXPECT_EQ(ReadText(path), Bytes({Pattern(1), Pattern(2)}) + "axyz");

  WriteText(path, "abc");  // shorter than one record
  auto tiny = RecordFile::Open(path, kSize);
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->RecordCount(), 0u);
  EXPECT_EQ(ReadFailureCode(*tiny), kDiskReadError);
}

TEST(RecordFileTest, CreateMakesOnlyNewFilesAndOpenNeedsAWritableRegularFile) {
  TempDir temp;
  const fs::path path = temp.path() / "OLD.DAT";
  WriteText(path, "old contents");
  EXPECT_FALSE(RecordFile::Create(path, kSize).has_value());  // never truncated
  EXPECT_EQ(ReadText(path), "old contents");
  fs::remove(path);
  auto created = RecordFile::Create(path, kSize);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->SizeBytes(), 0u);
  // A new file can be read as well as written; being empty, it fails like any read at the end.
  EXPECT_EQ(ReadFailureCode(*created), kDiskReadError);

  EXPECT_FALSE(RecordFile::Open(temp.path() / "MISSING.DAT", kSize).has_value());
  EXPECT_FALSE(RecordFile::Open(temp.path(), kSize).has_value());
  EXPECT_FALSE(RecordFile::Create(temp.path(), kSize).has_value());
#ifndef _WIN32
  // A FIFO exists and has write permission but is not a regular file, so both calls must refuse
  // it.
  const fs::path fifo = temp.path() / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_FALSE(RecordFile::Open(fifo, kSize).has_value());
  EXPECT_FALSE(RecordFile::Create(fifo, kSize).has_value());
#endif
}

TEST(RecordFileTest, ReadsRecordsWrittenAfterOpening) {
  TempDir temp;
  const fs::path path = temp.path() / "GROWING.DAT";
  auto file = RecordFile::Create(path, kSize);
  ASSERT_TRUE(file.has_value());
  file->Write(Pattern(1));
  file->Write(Pattern(2));
  file->Seek(0);
  Record record{};
  EXPECT_TRUE(file->ReadNext(record));
  EXPECT_TRUE(file->ReadNext(record));
  EXPECT_EQ(record, Pattern(2));
  // The end is not remembered: the position stays at 2, so the record the second handle puts at
  // byte offset 14 is the next one read here.
  EXPECT_FALSE(file->ReadNext(record));

  // Another program adds a record.
  auto other = RecordFile::Open(path, kSize);
  ASSERT_TRUE(other.has_value());
  other->Seek(2);
  other->Write(Pattern(3));
  other->Close();
  EXPECT_TRUE(file->ReadNext(record));
  EXPECT_EQ(record, Pattern(3));
}

TEST(RecordFileTest, MovedFileKeepsItsDescriptorAndPosition) {
  TempDir temp;
  auto file = RecordFile::Create(temp.path() / "A.DAT", kSize);
  ASSERT_TRUE(file.has_value());
  file->Write(Pattern(5));
  // The position has to travel with the descriptor. If it restarted at 0, the next write would
  // replace Pattern(5) instead of following it.
  RecordFile moved = std::move(*file);
  moved.Write(Pattern(6));
  EXPECT_EQ(moved.Position(), 2u);
  moved.Close();
  EXPECT_EQ(ReadText(temp.path() / "A.DAT"), Bytes({Pattern(5), Pattern(6)}));
}

}  // namespace
}  // namespace talvorn
