// New files are made only where nothing of their name exists, and appending never follows
// a link: whoever can write to the board's directories must not be able to make the
// program overwrite a file elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_files.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Checks what DosFiles does when a link or a leftover file already holds a name, and which mode
// new files get. The fixture maps drive C to one directory of a temporary tree and keeps a
// sibling, outside, for files that must stay untouched. The link tests plant something with
// std::filesystem, go through DosFiles, then look at the real files on both sides. temp_ has to
// stay the first member, because c_ and outside_ are built from its path in declaration order.
class LinksTest : public ::testing::Test {
 protected:
  LinksTest() : c_(temp_.path() / "c"), outside_(temp_.path() / "outside") {
    fs::create_directories(c_ / "WC30");
    fs::create_directories(outside_);
    WriteText(outside_ / "precious", "precious");
    files_.drives().Map('C', c_);
  }

  TempDir temp_;
  fs::path c_;
  fs::path outside_;
  DosFiles files_;
};

// Two ways of creating meet three kinds of taken name, each with and without a Hold, so all twelve
// attempts must end in EEXIST.
TEST_F(LinksTest, CreatingNeverTruncatesNorFollows) {
  using Create = std::function<bool(DosFiles&, const std::string&, int& error)>;
  const struct {
    const char* how;
    Create create;
  } ways[] = {
      {"text", [](DosFiles& f, const std::string& n, int& e) { return f.CreateText(n, e).has_value(); }},
      {"records", [](DosFiles& f, const std::string& n, int& e) { return f.CreateRecords(n, 16, e).has_value(); }},
  };
  const struct {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& outside)> plant;
  } plants[] = {
      {"a link to a file outside", [](const fs::path& at, const fs::path& o) { fs::create_symlink(o / "precious", at); }},
      {"a dangling link", [](const fs::path& at, const fs::path& o) { fs::create_symlink(o / "made", at); }},
      {"a leftover file", [](const fs::path& at, const fs::path&) { WriteText(at, "leftover"); }},
  };
  for (const auto& way : ways) {
    for (const auto& plant : plants) {
      SCOPED_TRACE(std::string(way.how) + ", " + plant.what);
      // The name is upper case on disk while the call below asks in lower case, so the refusal
      // must also work for a match that ignores case.
      const fs::path at = c_ / "WC30" / "CONFDESC.$$$";
      plant.plant(at, outside_);
      for (const bool held : {false, true}) {
        std::optional<DosFiles::Hold> hold;
        if (held) hold.emplace(files_);
        int error = 0;
        EXPECT_FALSE(way.create(files_, "C:\\WC30\\confdesc.$$$", error));
        EXPECT_EQ(error, EEXIST);
      }
      EXPECT_EQ(ReadText(outside_ / "precious"), "precious");
      EXPECT_FALSE(fs::exists(outside_ / "made"));
      // Through a link this would read the target, or nothing if it dangles, so only the leftover
      // row is compared.
      if (!fs::is_symlink(at)) {
        EXPECT_EQ(ReadText(at), "leftover");
      }
      // This removes the link itself, not its target, and frees the name: create_symlink throws
      // when the name is taken.
      fs::remove(at);
    }
  }
}

TEST_F(LinksTest, NewFilesTakeMode0644LessTheUmask) {
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test. 0644 without the bits of 027 gives 0640.
  const mode_t saved = ::umask(027);
  std::optional<TextWriter> text = files_.CreateText("C:\\WC30\\NEW.$$$");
  std::optional<RecordFile> records = files_.CreateRecords("C:\\WC30\\NEW.DAT", 8);
  ::umask(saved);
  ASSERT_TRUE(text && records);
  text->Close();
  records->Close();
  for (const char* name : {"NEW.$$$", "NEW.DAT"}) {
    struct stat info;
    ASSERT_EQ(::stat((c_ / "WC30" / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
  }
}

TEST_F(LinksTest, AppendingNeverFollowsALink) {
  const fs::path log = c_ / "TALVORN.LOG";
  fs::create_symlink(outside_ / "precious", log);
  int error = 0;
  EXPECT_FALSE(files_.AppendText(log.string(), error).has_value());
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(ReadText(outside_ / "precious"), "precious");

  fs::remove(log);
  // With a regular file in the link's place appending works. The final Ctrl-Z is cut first, so the
  // new line directly follows the earlier CR LF.
  WriteText(log, "earlier\r\n\x1a");
  std::optional<TextWriter> writer = files_.AppendText(log.string());
  ASSERT_TRUE(writer.has_value());
  writer->WriteLine("later");
  writer->Close();
  EXPECT_EQ(ReadText(log), "earlier\r\nlater\r\n");
}

// A board file that is itself a link within the drive is read through it.
TEST_F(LinksTest, BoardFileThatIsALinkIsReadThroughIt) {
  WriteText(c_ / "WC30" / "REAL.CFG", "line\r\n");
  // The target is relative, so it resolves inside WC30 and stays on the mapped drive.
  fs::create_symlink("REAL.CFG", c_ / "WC30" / "TNET.CFG");
  std::optional<TextReader> reader = files_.OpenText("C:\\WC30\\tnet.cfg");
  ASSERT_TRUE(reader.has_value());
  std::string line;
  ASSERT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line, "line");
}

}  // namespace
}  // namespace talvorn
