// Open files write and flush through the seam beneath DosFiles, so that a power failure
// can take back exactly what was written and not flushed, wherever the file went since.
#include "platform/open_file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
#include "support/power_cut_io.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::PowerCutIo;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Views the bytes without copying them, so the text must outlive the span. A literal's closing NUL
// is not part of the view: "AB" gives two bytes, exactly one record of size 2.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(PowerCutIoTest, APowerFailureTakesBackWhatWasNotFlushed) {
  // One sequence of writes with its two possible outcomes: after_failure is the content once the
  // unflushed part is lost, written is the content when no failure comes.
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: the file is made new
    std::function<void(const fs::path&, OpenFileIo&)> write;
    std::string after_failure;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"records, flushed half way", std::nullopt,
       [](const fs::path& path, OpenFileIo& io) {
         std::optional<RecordFile> file = RecordFile::Create(path, 2, io);
         file->Write(Bytes("AB"));
         // The flush divides the two records: "AB" survives a failure, while "CD" is written after
         // it and is lost.
         file->Sync();
         file->Write(Bytes("CD"));
         file->Close();
       },
       "AB", "ABCD"},
      {"records rewritten in place, never flushed", "wxyz",
       [](const fs::path& path, OpenFileIo& io) {
         std::optional<RecordFile> file = RecordFile::Open(path, 2, io);
         // Seek counts records, not bytes. Record 1 of size 2 starts at byte 2, so "CD" replaces
         // "yz" and "wx" stays.
         file->Seek(1);
         file->Write(Bytes("CD"));
         file->Close();
       },
       "wxyz", "wxCD"},
      {"a new text never flushed", std::nullopt,
       [](const fs::path& path, OpenFileIo& io) {
         // The name itself outlives the failure here. Only the content is taken back, which leaves
         // an empty file.
         std::optional<TextWriter> text = TextWriter::Create(path, io);
         text->WriteLine("one");
         text->Close();
       },
       "", "one\r\n"},
      {"a text appended to, its Ctrl-Z cut, flushed half way", "old\r\n\x1A",
       [](const fs::path& path, OpenFileIo& io) {
         std::optional<TextWriter> text = TextWriter::Append(path, io);
         text->WriteLine("new");
         // Flushes the cut of the Ctrl-Z together with the first line, so a later failure takes
         // back "lost" but does not restore the mark.
         text->Sync();
         text->WriteLine("lost");
         text->Close();
       },
       "old\r\nnew\r\n", "old\r\nnew\r\nlost\r\n"},
      {"a text appended to, never flushed: the Ctrl-Z comes back", "old\r\n\x1A",
       [](const fs::path& path, OpenFileIo& io) {
         // Cutting the mark is itself a change that was not flushed. The failure must therefore
         // undo it as well as the added line, which restores the file byte for byte.
         std::optional<TextWriter> text = TextWriter::Append(path, io);
         text->WriteLine("new");
         text->Close();
       },
       "old\r\n\x1A", "old\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each outcome gets its own directory and seam, because the writes change the file and the
    // second pass needs the starting content again.
    for (const bool fails : {false, true}) {
      TempDir temp;
      const fs::path path = temp.path() / "FILE.$$$";
      if (c.before) WriteText(path, *c.before);
      PowerCutIo io;
      io.watching = true;
      c.write(path, io);
      // One is expected in every case, even where an append both cuts the mark and adds a line:
      // the count stands for files with something unflushed, not for single changes.
      EXPECT_EQ(io.unflushed(), 1u);
      // Renamed into place after it was written: the loss follows the file.
      fs::rename(path, temp.path() / "FILE.DAT");
      if (fails) io.LoseUnflushed();
      EXPECT_EQ(ReadText(temp.path() / "FILE.DAT"), fails ? c.after_failure : c.written);
    }
  }
}

// DosFiles hands its seam to every file it opens, and a flush a run defers is no flush
// until the commit makes it.
TEST(PowerCutIoTest, DosFilesOpensThroughItsSeamAndDeferredFlushesWaitForTheCommit) {
  // The power_cut member is built before the constructor's body runs, so the seam handed to the
  // base class already exists.
  struct PowerCutFiles : DosFiles {
    PowerCutFiles() { UseFileIo(power_cut); }
    PowerCutIo power_cut;
  };
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "cut before the commit");
    TempDir temp;
    const fs::path c = fs::canonical(temp.path());
    WriteText(c / "USERS.DAT", "0123");
    PowerCutFiles files;
    files.power_cut.watching = true;
    files.drives().Map('C', c);
    EXPECT_EQ(&files.file_io(), &files.power_cut);
    // Has to come before the Sync calls below, which would otherwise flush at once and leave
    // nothing for the commit to decide.
    files.DeferSyncs();
    std::optional<TextWriter> text = files.CreateText("C:\\NEW.TXT");
    ASSERT_TRUE(text.has_value());
    text->WriteLine("new");
    text->Sync();
    text->Close();
    std::optional<RecordFile> records = files.OpenRecords("C:\\USERS.DAT", 4);
    ASSERT_TRUE(records.has_value());
    // A newly opened file stands at record 0, so these four bytes replace the whole of "0123".
    records->Write(Bytes("abcd"));
    records->Sync();
    records->Close();
    // Both files were synced and closed, yet both still count as unflushed, because the flushes
    // are only deferred.
    EXPECT_EQ(files.power_cut.unflushed(), 2u);
    // Both files are closed by now, so a deferred flush must still reach its file after the object
    // that asked for it has closed.
    if (commit) files.FlushDeferredSyncs();
    files.power_cut.LoseUnflushed();
    EXPECT_EQ(ReadText(c / "NEW.TXT"), commit ? "new\r\n" : "");
    EXPECT_EQ(ReadText(c / "USERS.DAT"), commit ? "abcd" : "0123");
    // Without the commit, the two deferred flushes are still pending here, and they are given up
    // before files is destroyed.
    files.DropDeferredSyncs();
  }
}

}  // namespace
}  // namespace talvorn
