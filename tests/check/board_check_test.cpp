/*
 * Runs CheckBoard on generated sample boards and compares its exit code and printed report with
 * what each board's state calls for. The tests share one fixture, which builds a board in a
 * temporary directory, lets a test damage its files and then runs the check between two snapshots
 * of the whole tree. Damage tables drive two of the tests: for each entry the board is deleted,
 * rebuilt from the same layout, damaged and checked, so the cases do not build on one another.
 * Exit codes tell a sound board, a board with problems and a board that cannot be read apart.
 */
#include "app/check/board_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "app/exit_codes.h"
#include "platform/bytes.h"
#include "platform/dos_path.h"
#include "sample_board.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

struct Checked {
  int exit_code = -1;
  std::string output;
};

// Every file of the tree with its bytes: the check must leave them all as they were.
std::map<std::string, std::string> Contents(const fs::path& root) {
  // Keyed by full path, so comparing two of these maps shows an added or removed file as well as
  // changed bytes. Directories are passed over, so a new empty directory would not show.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadText(entry.path());
  }
  return files;
}

// The members are public because the damage functions reach them through a BoardCheckTest&. Each
// TEST_F body belongs to a derived class, which could not use protected members through a
// reference to the base.
class BoardCheckTest : public ::testing::Test {
 public:
  BoardCheckTest()
      : board_(sample::MakeSampleBoard(dir_.path() / "board", sample::BoardDescription{.conferences = 12,
                                                                                     .users = 10,
                                                                                     .security_levels = 2,
                                                                                     .message_dirs = 2,
                                                                                     .seed = 5})) {}

  fs::path Host(const std::string& dos_name) const { return board_.HostPath(dos_name); }
  void Append(const std::string& dos_name, const std::string& text) {
    WriteText(Host(dos_name), ReadText(Host(dos_name)) + text);
  }
  // TALVORN.CFG with its first `from` made `to`.
  void ChangeConfiguration(const std::string& from, const std::string& to) {
    // `from` must occur in the file: otherwise find gives npos and replace throws
    // std::out_of_range, which fails the test instead of leaving the board undamaged unnoticed.
    const fs::path path = board_.program_dir / "TALVORN.CFG";
    std::string text = ReadText(path);
    text.replace(text.find(from), from.size(), to);
    WriteText(path, text);
  }

  // Runs the check once with its own DosFiles and output stream, so nothing read for an earlier
  // case is carried over. A changed file is a non-fatal failure: the result still comes back, and
  // the caller can compare the report too.
  Checked Check() {
    const auto before = Contents(board_.root);
    DosFiles files;
    std::ostringstream out;
    Checked checked;
    checked.exit_code = CheckBoard(FindOwnFiles(board_.program_path, ""), files, out);
    checked.output = out.str();
    EXPECT_EQ(Contents(board_.root), before) << "the check changed a file";
    return checked;
  }

  // Must stay declared before board_: members are built in declaration order, and the board is
  // made inside this directory.
  TempDir dir_;
  sample::SampleBoard board_;
};

TEST_F(BoardCheckTest, CleanBoardShowsWherePathsLeadAndEndsWithZero) {
  const Checked checked = Check();
  EXPECT_EQ(checked.exit_code, kExitOk) << checked.output;
  const std::string root = fs::absolute(board_.root).string();
  // The counts follow from the fixture's description: 12 conferences over 2 message directories
  // give the 6 conferences reported for MSGS1.
  for (const std::string& line : std::vector<std::string>{
           "TALVORN.CFG: " + board_.program_dir.string() + "/TALVORN.CFG\n", "  Drive C: -> " + root + "\n",
        "  WILDCAT C:\\WC30\\ -> " + root + "/WC30/\n",
        "  Message directory C:\\WC30\\MSGS1\\ -> " + root + "/WC30/MSGS1/ (6 conferences)\n",
        "  Board: 12 conferences, 10 user records.\n", "No problems found.\n"}) {
    EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n" << checked.output;
  }
  // The search is case-sensitive, so the closing "No problems found." does not match; a reported
  // problem starts with a capital P.
  EXPECT_EQ(checked.output.find("Problem"), std::string::npos);
}

// One way to break a board and the text it must bring into the report. The text is searched for as
// a substring, so it may be just the start of a line where the rest, such as a line number, is
// left open.
struct Damage {
  const char* name;
  std::function<void(BoardCheckTest&)> apply;
  std::string problem;  // a line of the output
};

// Each broken board gets its problem named and exit code 1.
TEST_F(BoardCheckTest, NamesEveryProblemOfABrokenBoard) {
  const std::string root = fs::absolute(board_.root).string();
  const std::string cfg = "TALVORN\\TALVORN.CFG";
  // The expected texts are built here, before the loop rebuilds the board, while the functions run
  // later on the rebuilt one. The two agree because each rebuild uses the same root and layout.
  // The functions capture locals by reference and so must not outlive this test.
  const std::vector<Damage> damages = {
      {"unknown keyword", [&](BoardCheckTest& t) { t.Append("C:\\" + cfg, "TNTE\r\n"); },
       "Problem: TALVORN.CFG line "},
      {"unmapped mailer drive", [&](BoardCheckTest& t) { t.ChangeConfiguration("WILDMAIL C:", "WILDMAIL Q:"); },
       "Problem: Mailer Directory INVALID!  Q:\\WILDMAIL\\wm.cfg: drive Q: is not mapped"},
      {"counts disagree",
       [&](BoardCheckTest& t) {
         // Conferences count from 0, so the 12 records cover 0 to 11, and a count of 13 leaves
         // conference 12 without one.
         auto bytes = sample::ReadBytes(t.Host("C:\\WC30\\MAKEWILD.DAT"));
         PutU16(bytes, makewild::kConferenceCountOffset, 13);
         sample::WriteBytes(t.Host("C:\\WC30\\MAKEWILD.DAT"), bytes);
       },
       "Problem: MAKEWILD.DAT counts 13 conferences, CONFDESC.DAT holds 12 records: conference 12 has no record "
       "and drops out\n"},
      {"security level cut short",
       [&](BoardCheckTest& t) {
         // Two records of 592 bytes make 1184; cutting 7 leaves the 1177 the message names, with
         // the second record incomplete.
         auto bytes = sample::ReadBytes(t.Host("C:\\WC30\\SECLEVEL.DAT"));
         bytes.resize(bytes.size() - 7);
         sample::WriteBytes(t.Host("C:\\WC30\\SECLEVEL.DAT"), bytes);
       },
       "Problem: a run would stop before its first change: File ends in a partial record: C:\\WC30\\SECLEVEL.DAT "
       "holds 1177 bytes, 7 short of 2 records of 592\n"},
      {"missing message file",
       [&](BoardCheckTest& t) { fs::remove(t.Host(t.board_.conferences[0].message_path + "MSG000.DAT")); },
       "Problem: conference 0 (" + board_.conferences[0].name + "): MSG000.DAT missing in " +
           board_.conferences[0].message_path + "\n"},
      {"area line of no conference", [&](BoardCheckTest& t) { t.Append(t.board_.mailer_dir + "AREAS.BBS", "75 NOWHERE 1:2/3\r\n"); },
       "names a conference the board does not have: 75 NOWHERE 1:2/3\n"},
      {"TNET block of no conference", [&](BoardCheckTest& t) { t.Append("C:\\WC30\\TNET.CFG", "CONF 99\r\n  AREA X\r\n"); },
       "names a conference the board does not have: CONF 99\n"},
      {"leftover CONFDESC.$$$", [&](BoardCheckTest& t) { WriteText(t.Host("C:\\WC30\\CONFDESC.$$$"), "x"); },
       "Problem: left over from an earlier run: C:\\WC30\\CONFDESC.$$$ -> " + root + "/WC30/CONFDESC.$$$; a run takes it aside"},
      {"leftover message file",
       [&](BoardCheckTest& t) { WriteText(t.Host(t.board_.conferences[0].message_path + "MSG004.$AT"), "x"); },
       "Problem: left over from an earlier run: " + board_.conferences[0].message_path + "MSG004.$AT"},
      // Read-only: it reads, but a run cannot open it for writing and stops.
      {"CONFDESC.DAT read-only",
       [&](BoardCheckTest& t) {
         fs::permissions(t.Host("C:\\WC30\\CONFDESC.DAT"), fs::perms::owner_write | fs::perms::group_write |
                         fs::perms::others_write, fs::perm_options::remove);
       },
       "Problem: a run would stop before its first change: Error opening: C:\\WC30\\CONFDESC.DAT\n"},
      {"leftover journal", [&](BoardCheckTest& t) { WriteText(t.Host("C:\\WC30\\TALVORN.JNL"), "x"); },
       "Problem: left over from an interrupted run: C:\\WC30\\TALVORN.JNL"},
      // It opens, but the run would fail reading its record after its first changes.
      {"GOMAIL.DAT cut short",
       [&](BoardCheckTest& t) {
         // The configuration is switched first, so that the board uses GOMAIL and its data file
         // comes under the check. Cut to 100 bytes, the file still exists and opens, but cannot
         // supply a 5248-byte record.
         t.ChangeConfiguration("WILDMAIL C:\\WILDMAIL", "GOMAIL C:\\GOMAIL");
         fs::resize_file(t.Host("C:\\GOMAIL\\GOMAIL.DAT"), 100);
       },
       "Problem: a run would stop: Cannot read C:\\GOMAIL\\GOMAIL.DAT: shorter than its 5248-byte record\n"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // A fresh board for each case.
    fs::remove_all(board_.root);
    board_ = sample::MakeSampleBoard(board_.root, board_.layout);
    damage.apply(*this);
    const Checked checked = Check();
    EXPECT_EQ(checked.exit_code, kExitProblemsFound) << checked.output;
    EXPECT_NE(checked.output.find(damage.problem), std::string::npos) << checked.output;
    // Just the end of the closing line is matched, which leaves open how many problems one damage
    // causes.
    EXPECT_NE(checked.output.find(" found.\n"), std::string::npos);
  }
}

// An area list is read as a run reads it: a file it names twice (by two spellings) is
// one file, checked once.
TEST_F(BoardCheckTest, ListedFilesAreTheOnesARunRewrites) {
  // The configuration is rebuilt from the board's own lines, with the plain AREAS line exchanged
  // for an AREASFILE line that names a list.
  std::string config;
  for (const std::string& line : board_.config_lines) {
    config += (line == "AREAS" ? "AREASFILE " + board_.mailer_dir + "AREAS.LST" : line) + "\r\n";
  }
  WriteText(board_.program_dir / "TALVORN.CFG", config);
  std::string lower = board_.mailer_dir + "areas.bbs";
  // Lowers the directory part too, so the second spelling differs along the whole path. The
  // unsigned char parameter keeps tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  WriteText(Host(board_.mailer_dir + "AREAS.LST"), board_.mailer_dir + "AREAS.BBS\r\n" + lower + "\r\n");
  Append(board_.mailer_dir + "AREAS.BBS", "75 NOWHERE 1:2/3\r\n");
  const Checked checked = Check();
  EXPECT_EQ(checked.exit_code, kExitProblemsFound) << checked.output;
  const std::string problem = "names a conference the board does not have: 75 NOWHERE 1:2/3\n";
  const size_t first = checked.output.find(problem);
  ASSERT_NE(first, std::string::npos) << checked.output;
  // The bad line was appended to one file that the list names twice. Were the spellings taken for
  // two files, the same problem would appear a second time.
  EXPECT_EQ(checked.output.find(problem, first + 1), std::string::npos) << checked.output;
}

// The lock of a run and the program's own files are no leftovers.
// The board's own files are read once: the run's plan, which the check makes too, is
// handed that reading and reads none of them again (its files opened as a run opens them).
TEST_F(BoardCheckTest, ReadsEachOfTheBoardsOwnFilesOnce) {
  // The reads of every file the seam opens, by file name.
  class CountingIo : public OpenFileIo {
   public:
    std::map<std::string, int> reads;
    IoDone Read(os::Handle fd, void* data, size_t count) override {
      Count(fd);
      return OpenFileIo::Read(fd, data, count);
    }
    IoDone ReadAt(os::Handle fd, void* data, size_t count, uint64_t offset) override {
      Count(fd);
      return OpenFileIo::ReadAt(fd, data, count, offset);
    }

   private:
    // A read carries just a handle, so the file's name is looked up through the Linux /proc links.
    // It is upper-cased to match the DOS names asked for below, whatever case the host file has.
    void Count(os::Handle fd) {
      std::error_code error;
      const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
      ++reads[UpperCaseCp437(path.filename().string())];
    }
  };
  class CountingFiles : public DosFiles {
   public:
    // The io member is already constructed when this body runs, so it can be handed to the base
    // here.
    CountingFiles() { UseFileIo(io); }
    CountingIo io;
  };
  CountingFiles files;
  std::ostringstream out;
  EXPECT_EQ(CheckBoard(FindOwnFiles(board_.program_path, ""), files, out), kExitOk) << out.str();
  // Guards the zeros below: they would also hold if no read reached the counter at all.
  EXPECT_FALSE(files.io.reads.empty()) << "no read was counted";
  for (const char* name : {"MAKEWILD.DAT", "CONFDESC.DAT", "NODEINFO.DAT", "ALLUSERS.DAT"}) {
    // Zero is expected, not one, because the board's own reading does not pass through this
    // counter; a read by the plan would. A name never counted yields 0, as operator[] adds it with
    // that value.
    EXPECT_EQ(files.io.reads[name], 0) << name;
  }
}

TEST_F(BoardCheckTest, OwnFilesInTheWildCatDirectoryAreNoLeftovers) {
  // These lie in the WildCat directory, not the program's, and in mixed case. A TALVORN.JNL in the
  // same place is reported as a leftover, so the check has to tell the names apart.
  for (const char* name : {"TALVORN.LCK", "talvorn.cfg", "TALVORN.LOG", "talvorn"}) {
    WriteText(Host(std::string("C:\\WC30\\") + name), "x");
  }
  const Checked checked = Check();
  EXPECT_EQ(checked.exit_code, kExitOk) << checked.output;
}

TEST_F(BoardCheckTest, BoardThatCannotBeReadEndsWithTwo) {
  // Here the check cannot get as far as examining the board: its configuration, the WILDCAT line
  // or one of two data files is gone. That gives kExitConfiguration rather than
  // kExitProblemsFound, even where the report has a "Problem:" line.
  const std::vector<Damage> damages = {
      {"no TALVORN.CFG", [](BoardCheckTest& t) { fs::remove(t.board_.program_dir / "TALVORN.CFG"); },
       "\ntalvorn: TALVORN.CFG not found in " + board_.program_dir.string()},
      {"no WILDCAT line",
       [](BoardCheckTest& t) {
         const fs::path path = t.board_.program_dir / "TALVORN.CFG";
         std::string text = ReadText(path);
         // Overwrites the keyword's first letter with "; ", so the line stays in place but no
         // longer gives the WILDCAT directory.
         text.replace(text.find("WILDCAT"), 7, "; ILDCAT");
         WriteText(path, text);
       },
       "Problem: WildCat! Directory NOT Provided!\n"},
      {"no MAKEWILD.DAT", [](BoardCheckTest& t) { fs::remove(t.Host("C:\\WC30\\MAKEWILD.DAT")); },
       "Cannot read the board: C:\\WC30\\MAKEWILD.DAT -> "},
      {"no CONFDESC.DAT", [](BoardCheckTest& t) { fs::remove(t.Host("C:\\WC30\\CONFDESC.DAT")); },
       "Cannot read the board: C:\\WC30\\CONFDESC.DAT -> "},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    fs::remove_all(board_.root);
    board_ = sample::MakeSampleBoard(board_.root, board_.layout);
    damage.apply(*this);
    const Checked checked = Check();
    EXPECT_EQ(checked.exit_code, kExitConfiguration) << checked.output;
    EXPECT_NE(checked.output.find(damage.problem), std::string::npos) << checked.output;
    // One sentence each: the program's name is said once.
    EXPECT_EQ(checked.output.find("Cannot read the board: talvorn: "), std::string::npos) << checked.output;
  }
}

}  // namespace
}  // namespace talvorn
