/*
 * Runs the configuration reader on small TALVORN.CFG texts and checks what comes out: the
 * settings, the drive map, the answer, the error windows and the lines in TALVORN.ERR. Many tests
 * share a fixture that builds a directory tree and a helper that writes the file, runs the reader
 * and hands back the run, with its captured screens, while the answer stays in a fixture field.
 * Tests that need preset state, chosen keys, other console or file classes, or the exit code of a
 * whole run build their objects by hand. Expected screens are compared cell by cell, so frame
 * columns, centring and attributes are part of what is held fixed.
 */
#include "run/configuration.h"
#include "app/list/list_front_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "list/list_test_helpers.h"
#include "app/exit_codes.h"
#include "app/list/main_screen.h"
#include "app/list/run_sequence.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadConfiguration;
using testing::TempDir;
using testing::TestRun;
using testing::WriteText;

// Turns the settings into one string, so that a single comparison covers them and a failed one
// prints both sides in full. A setting left out here goes unnoticed by KeywordsAndValues, so a new
// one must be added. The brackets make an empty directory or a stray blank visible.
std::string Describe(const Settings& s) {
  std::ostringstream out;
  out << "AREAS=" << s.UpdateAreasBbs << " AREASFILE=" << s.UseAreasFile
      << " WILDCAT=" << s.WildCatGiven << " WILDMAIL=" << s.UseWildMail << " GOMAIL=" << s.UseGoMail
      << " TNET=" << s.UseTNet << " WILDMAIL3=" << s.UseWildMail3 << " SORT=" << s.SortAreas
      << " TNETFILE=" << s.UseTNetFile << " LOG=" << s.LogActions << " NOMOUSE=" << s.NoMouse
      << " WildMailDir=["
      << s.WildMailDir << "] GoMailDir=[" << s.GoMailDir << "] WildCatDir=[" << s.WildCatDir
      << "] TNetListFile=[" << s.TNetListFile << "] AreasListFile=[" << s.AreasListFile << "]";
  return out.str();
}

// A small tree standing for drive C:, with the files the checks look for; names on disk
// are in mixed case, since DOS names match them without regard to case.
class ConfigurationTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so no test sees files another one wrote.
  ConfigurationTest() {
    // EMPTY gets no files: it stands for a directory that exists but lacks what a check looks for.
    // The last name holds a blank and a semicolon, both of which end a word in the configuration
    // unless it is quoted.
    for (const char* dir :
         {"TALVORN", "wc30", "WILDMAIL", "GoMail", "EMPTY", "LISTS", "other", "my dir;1/WC"}) {
      fs::create_directories(root() / dir);
    }
    // One byte of content is enough for these checks to pass. wc30 has both MAKEWILD.DAT and
    // TNET.CFG while other has just the first, so C:\OTHER passes the WildCat check and then fails
    // the TNET one.
    WriteText(root() / "wc30" / "makewild.dat", "x");
    WriteText(root() / "wc30" / "TNET.CFG", "x");
    WriteText(root() / "WILDMAIL" / "WM.CFG", "x");
    WriteText(root() / "WILDMAIL" / "AREAS.BBS", "x");
    WriteText(root() / "GoMail" / "gomail.dat", "x");
    WriteText(root() / "GoMail" / "Areas.Bbs", "x");
    WriteText(root() / "LISTS" / "A.BBS", "x");
    WriteText(root() / "LISTS" / "b.bbs", "x");
    WriteText(root() / "other" / "MAKEWILD.DAT", "x");
    WriteText(root() / "my dir;1" / "WC" / "MAKEWILD.DAT", "x");
    // An area list with comments, blank lines, padding, present and missing files.
    WriteText(root() / "LISTS" / "AREAS.LST",
              "C:\\LISTS\\A.BBS\r\n  c:\\lists\\gone1.bbs \t\r\n\r\n; c:\\comment.bbs\r\n"
              "   ;indented comment\r\nc:\\lists\\b.bbs\r\nC:\\Nope\\Gone2.Bbs\r\nz:\\gone3.bbs");
    // The first entry exists and the second does not, so this list gives exactly one error window.
    WriteText(root() / "LISTS" / "TNET.LST", "C:\\WC30\\TNET.CFG\r\nc:\\wc30\\gone.cfg\r\n");
    // Both entries exist on disk, though under another case than written here, so this list
    // passes.
    WriteText(root() / "LISTS" / "GOOD.LST", "c:\\lists\\a.bbs\r\nC:\\LISTS\\B.BBS\r\n");
  }

  const fs::path& root() const { return dir_.path(); }

  // A run whose every key wait is answered (input ended), so each error window is seen
  // once in screens_at_keys().
  std::unique_ptr<TestRun> Read(const std::string& config) {
    // Overwrites the file of the call before, which lets a table of cases run on one tree.
    WriteText(root() / "TALVORN" / "TALVORN.CFG", config);
    auto run = std::make_unique<TestRun>(root());
    run->console.EndInputAfterKeys();
    // Kept in the fixture because the return value is the run itself; it must be looked at before
    // the next call replaces it.
    result_ = ReadConfiguration(run->state);
    return run;
  }

  bool result_ = false;

 private:
  TempDir dir_;
};

// Applies a change to default settings and returns them, so that a table row can name just the
// fields that differ and still be a single expression.
template <typename Change>
Settings With(Change change) {
  Settings settings;
  change(settings);
  return settings;
}

// Stores the directory as given, with no upper-casing and no added backslash: a row has to spell
// the finished value. An empty string means the keyword was there without a value.
Settings WildCat(const std::string& dir) {
  Settings settings;
  settings.WildCatGiven = true;
  settings.WildCatDir = dir;
  return settings;
}

// One configuration text and the settings it must give; the name appears in the trace of a failed
// row.
struct ParseCase {
  const char* name;
  std::string config;
  Settings expected;
};

TEST_F(ConfigurationTest, KeywordsAndValues) {
  // Directories are kept to 67 characters, the closing backslash included. 66 characters plus the
  // backslash make 67 and fit; 67 plus the backslash make 68, so the backslash is the one that is
  // cut.
  const std::string dir66 = "C:\\" + std::string(63, 'x');  // 66 characters
  const std::string dir67 = "C:\\" + std::string(64, 'x');
  const std::string long80 = "c:\\" + std::string(77, 'y');
  // Values come back upper-cased, and one equals sign may stand between keyword and value; a
  // second one belongs to the value. Near the end, two rows probe the line limit of 255
  // characters: 252 blanks and LOG end exactly at 255 and count, while 253 blanks push the G to
  // 256, and the LO that is left is no keyword.
  const std::vector<ParseCase> cases = {
      {"lower case keyword and value", "wildcat c:\\wc30\r\n", WildCat("C:\\WC30\\")},
      {"equals sign between keyword and value", "WILDCAT=C:\\WC30\r\n", WildCat("C:\\WC30\\")},
      {"equals sign between blanks", "WILDCAT = C:\\WC30 ; remark\r\n", WildCat("C:\\WC30\\")},
      {"only one equals sign belongs to the keyword", "WILDCAT==C:\\WC30\r\n", WildCat("=C:\\WC30\\")},
      {"tabs separate words", "WILDCAT\tC:\\WC30\t;remark\r\n", WildCat("C:\\WC30\\")},
      {"indented comment", " \t\x01; WILDCAT C:\\WC30\r\n", Settings{}},
      {"leading control characters, remark after the value",
       "\x01\t  WiLdCaT   C:\\WC30   ; remark words\r\n", WildCat("C:\\WC30\\")},
      {"semicolon separates", "WILDCAT;C:\\WC30;remark\r\n", WildCat("C:\\WC30\\")},
      {"keyword without value", "WILDCAT\r\n", WildCat("")},
      {"drive only gets no backslash", "WILDCAT C:\r\n", WildCat("C:")},
      {"backslash not doubled", "WILDCAT C:\\WC30\\\r\n", WildCat("C:\\WC30\\")},
      {"last value wins", "WILDCAT C:\\A\r\nWILDCAT C:\\B\r\n", WildCat("C:\\B\\")},
      {"WILDMAIL3 after WILDMAIL", "WILDMAIL C:\\WM\r\nWILDMAIL3 C:\\WM3\r\n",
       With([](Settings& s) {
         // Both keywords write the same directory field, and WILDMAIL3 sets UseWildMail as well as
         // its own switch. The later line decides the directory.
         s.UseWildMail = true;
         s.UseWildMail3 = true;
         s.WildMailDir = "C:\\WM3\\";
       })},
      {"WILDMAIL after WILDMAIL3", "WILDMAIL3 C:\\WM3\r\nWILDMAIL C:\\WM\r\n",
       With([](Settings& s) {
         // In the other order the directory is again the later one, but UseWildMail3 stays set: a
         // WILDMAIL line does not take it back.
         s.UseWildMail = true;
         s.UseWildMail3 = true;
         s.WildMailDir = "C:\\WM\\";
       })},
      {"accented letters upper-cased", "gomail c:\\\x84\x82t\x87\r\n", With([](Settings& s) {
         // Upper-casing reaches beyond ASCII: byte 0x84 becomes 0x8E, 0x82 becomes 0x90 and 0x87
         // becomes 0x80, beside the plain t to T.
         s.UseGoMail = true;
         s.GoMailDir = "C:\\\x8E\x90T\x80\\";
       })},
      {"switches and file values",
       "areas\r\nsort\r\nlog\r\ntnet\r\nareasfile c:\\lists\\areas.lst ;extra\r\ntnetfile c:\\t.lst",
       With([](Settings& s) {
         // File values get no closing backslash, unlike directories. The remark after the
         // semicolon is dropped, and the last line counts although no line end follows it.
         s.UpdateAreasBbs = true;
         s.UseAreasFile = true;
         s.UseTNet = true;
         s.SortAreas = true;
         s.UseTNetFile = true;
         s.LogActions = true;
         s.TNetListFile = "C:\\T.LST";
         s.AreasListFile = "C:\\LISTS\\AREAS.LST";
       })},
      {"a switch ignores its value", "AREAS C:\\SOMETHING\r\n",
       With([](Settings& s) { s.UpdateAreasBbs = true; })},
      {"unknown keywords", "FOO C:\\X\r\nWILDCATS C:\\X\r\nREM WILDCAT C:\\X\r\n", Settings{}},
      {"LF line ends", "WILDCAT C:\\A\nLOG\n", With([](Settings& s) {
         s.WildCatGiven = true;
         s.LogActions = true;
         s.WildCatDir = "C:\\A\\";
       })},
      {"66-character directory gains its backslash", "WILDCAT " + dir66,
       WildCat("C:\\" + std::string(63, 'X') + "\\")},
      {"67-character directory loses the backslash", "WILDCAT " + dir67,
       WildCat("C:\\" + std::string(64, 'X'))},
      {"long directory cut to 67", "WILDMAIL " + long80, With([](Settings& s) {
         // No room is left for the backslash after the cut, the same outcome as in the
         // 67-character row.
         s.UseWildMail = true;
         s.WildMailDir = "C:\\" + std::string(64, 'Y');
       })},
      {"long file name cut to 67", "TNETFILE " + long80, With([](Settings& s) {
         // The same limit of 67 holds for a file name, which would get no backslash anyway.
         s.UseTNetFile = true;
         s.TNetListFile = "C:\\" + std::string(64, 'Y');
       })},
      {"keyword ending at character 255", std::string(252, ' ') + "LOG\r\n",
       With([](Settings& s) { s.LogActions = true; })},
      {"keyword cut by the 255-character limit", std::string(253, ' ') + "LOG\r\n", Settings{}},
      {"no mouse", "nomouse\r\n", With([](Settings& s) { s.NoMouse = true; })},
  };
  // The answer of the reader is not checked here, since many rows name directories the tree does
  // not have, such as C:\A, and so fail the later checks. The settings are compared as parsed,
  // whatever the checks say.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Read(c.config);
    EXPECT_EQ(Describe(run->state.run.settings), Describe(c.expected));
  }
}

// Starts from settings that disagree with the file, to show what a read resets. Neither LOG nor
// TNET is in the file: LogActions survives, UseTNet is cleared, and DeletionsAllowed goes back to
// true.
TEST_F(ConfigurationTest, LogStaysOnAndDeletionsAreAllowed) {
  WriteText(root() / "TALVORN" / "TALVORN.CFG", "WILDCAT C:\\WC30\r\n");
  TestRun run(root());
  run.state.run.settings.LogActions = true;
  run.state.run.settings.UseTNet = true;
  run.state.run.DeletionsAllowed = false;
  EXPECT_TRUE(ReadConfiguration(run.state));
  EXPECT_TRUE(run.state.run.settings.LogActions);
  EXPECT_FALSE(run.state.run.settings.UseTNet);
  EXPECT_TRUE(run.state.run.DeletionsAllowed);
}

// An error window as a test expects it. The two constructors let a row give a single line as a
// plain string or several as a vector.
struct Window {
  // The braces make a vector holding this one string; in the constructor below, the parentheses
  // take over the whole vector instead.
  Window(bool wide_in, std::string line) : wide(wide_in), message{std::move(line)} {}
  Window(bool wide_in, std::vector<std::string> lines) : wide(wide_in), message(std::move(lines)) {}
  // A wide window spans columns 17 to 63, which leaves 45 inside the frame; a narrow one spans 22
  // to 58 and leaves 35.
  bool wide;
  std::vector<std::string> message;  // its lines
};

// One configuration text and the windows its checks must raise.
struct CheckCase {
  const char* name;
  std::string config;
  std::vector<Window> windows;  // in the order shown; none means the checks pass
};

// A failed check does not end the checking: the later ones still run, and their windows follow in
// a fixed order. One bad configuration can therefore raise four windows, as the row with both
// AREAS and AREASFILE does.
TEST_F(ConfigurationTest, ChecksShowEachFailureInItsOwnWindow) {
  // A WILDCAT line that passes, put before the option under test so that the WildCat check adds no
  // window of its own.
  const std::string wildcat = "WILDCAT C:\\WC30\r\n";
  // 53 characters. With the 21 of \AREAS.BBS NOT FOUND! the message has 74, more than the 45
  // columns of the wide window, so the row expects 43 characters on the first line and 31 on the
  // second.
  const std::string long_dir = "C:\\" + std::string(50, 'D');
  // The rows with AREAS.LST and TNET.LST show how a list is read: blank lines and comments,
  // indented ones too, are passed over, names are trimmed and upper-cased for the message, and a
  // missing file gets a window of its own. Thus AREAS.LST gives three windows, for gone1, Gone2
  // and gone3, and none for the two files that exist.
  const std::vector<CheckCase> cases = {
      {"no WILDCAT", "", {{false, "WildCat! Directory NOT Provided!"}}},
      {"WILDCAT=...", "WILDCAT=C:\\WC30\r\n", {}},
      {"tab after WILDCAT", "WILDCAT\tC:\\WC30\r\n", {}},
      {"no MAKEWILD.DAT", "WILDCAT C:\\NOWHERE\r\n", {{false, "WildCat! Directory INVALID!"}}},
      {"unmapped drive", "WILDCAT Q:\\WC30\r\n", {{false, "WildCat! Directory INVALID!"}}},
      {"WILDCAT only", wildcat, {}},
      {"mixed case everywhere", "wildcat c:\\WC30\\\r\nGoMail c:\\gomail\r\nareas\r\n", {}},
      {"AREAS without mailer", wildcat + "AREAS\r\n", {{false, "Mailer Directory UNKNOWN!"}}},
      {"AREASFILE without mailer",
       wildcat + "AREASFILE C:\\LISTS\\GOOD.LST\r\n",
       {{false, "Mailer Directory UNKNOWN!"}}},
      {"AREAS and AREASFILE, then checks 4, 5 and 6 all run",
       wildcat + "AREAS\r\nAREASFILE C:\\LISTS\\NONE.LST\r\nWILDMAIL C:\\EMPTY\r\n",
       {{false, "Check your AREAS.BBS options!"},
        {false, "Mailer Directory INVALID!"},
        {true, "C:\\EMPTY\\AREAS.BBS NOT FOUND!"},
        {true, "C:\\LISTS\\NONE.LST NOT FOUND!"}}},
      {"WM.CFG missing",
       wildcat + "WILDMAIL C:\\EMPTY\r\n",
       {{false, "Mailer Directory INVALID!"}}},
      {"GOMAIL.DAT missing",
       wildcat + "GOMAIL C:\\EMPTY\r\n",
       {{false, "Mailer Directory INVALID!"}}},
      {"WILDMAIL and GOMAIL: only WM.CFG counts, AREAS.BBS from WildMail",
       wildcat + "WILDMAIL C:\\WILDMAIL\r\nGOMAIL C:\\EMPTY\r\nAREAS\r\n",
       {}},
      {"WILDMAIL3: no WM.CFG looked for, AREAS.BBS missing",
       wildcat + "WILDMAIL3 C:\\EMPTY\r\nAREAS\r\n",
       {{true, "C:\\EMPTY\\AREAS.BBS NOT FOUND!"}}},
      {"GoMail's AREAS.BBS", wildcat + "GOMAIL C:\\GOMAIL\r\nAREAS\r\n", {}},
      {"area list missing",
       wildcat + "WILDMAIL C:\\WILDMAIL\r\nAREASFILE c:\\lists\\missing.lst\r\n",
       {{true, "C:\\LISTS\\MISSING.LST NOT FOUND!"}}},
      {"area list with three missing files",
       wildcat + "WILDMAIL C:\\WILDMAIL\r\nAREASFILE C:\\LISTS\\AREAS.LST\r\n",
       {{true, "C:\\LISTS\\GONE1.BBS NOT FOUND!"},
        {true, "C:\\NOPE\\GONE2.BBS NOT FOUND!"},
        {true, "Z:\\GONE3.BBS NOT FOUND!"}}},
      {"area list complete",
       wildcat + "WILDMAIL C:\\WILDMAIL\r\nAREASFILE C:\\LISTS\\GOOD.LST\r\n",
       {}},
      {"TNET and TNETFILE, then checks 8 and 9 both run",
       "WILDCAT C:\\OTHER\r\nTNET\r\nTNETFILE C:\\LISTS\\NONE.LST\r\n",
       {{false, "Check your TNET options!"},
        {true, "C:\\OTHER\\TNET.CFG NOT FOUND!"},
        {true, "C:\\LISTS\\NONE.LST NOT FOUND!"}}},
      {"TNET.CFG present", wildcat + "TNET\r\n", {}},
      {"TNET without WILDCAT",
       "TNET\r\n",
       {{false, "WildCat! Directory NOT Provided!"}, {true, "TNET.CFG NOT FOUND!"}}},
      {"TNet list with a missing file",
       wildcat + "TNETFILE C:\\LISTS\\TNET.LST\r\n",
       {{true, "C:\\WC30\\GONE.CFG NOT FOUND!"}}},
      {"a message wider than its window goes on in a taller one",
       wildcat + "WILDMAIL3 " + long_dir + "\r\nAREAS\r\n",
       {{true, std::vector<std::string>{"C:\\" + std::string(40, 'D'),
                                        std::string(10, 'D') + "\\AREAS.BBS NOT FOUND!"}}}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Read(c.config);
    // The reader answers true exactly when no window is expected.
    EXPECT_EQ(result_, c.windows.empty());
    const auto& screens = run->console.screens_at_keys();
    // Has to be an ASSERT: the loop below indexes the expected windows by the number of screens
    // seen. It also ends the test, so later rows do not run after a wrong count.
    ASSERT_EQ(screens.size(), c.windows.size());
    for (size_t i = 0; i < screens.size(); ++i) {
      SCOPED_TRACE("window " + std::to_string(i + 1));
      const Window& w = c.windows[i];
      testing::ExpectErrorWindow(screens[i], w.wide ? 17 : 22, w.wide ? 63 : 58, w.message, 0x4E);
    }
  }
}

// A DRIVE line whose directory holds a blank without quotes names itself and how to
// write it, and no run starts.
TEST_F(ConfigurationTest, ADriveLineThatCannotBeReadOneWayStopsTheRun) {
  // The words after the directory make the line ambiguous: /srv/my with a stray word, or a
  // directory with a blank in its name.
  const auto run = Read("DRIVE C: /srv/my board\r\nWILDCAT C:\\WC30\r\n");
  EXPECT_FALSE(result_);
  const std::string errors = testing::ReadText(root() / "TALVORN.ERR");
  // The line ends at both sides of the text make sure the message stands as a whole line of its
  // own in the file.
  EXPECT_NE(errors.find("\r\nTALVORN.CFG line 1: DRIVE line with words after its directory; a directory that holds "
                        "blanks goes in double quotes (DRIVE C: /srv/my board). Nothing is done until the line is "
                        "corrected.\r\n"),
            std::string::npos)
      << errors;
}

// Drive mappings take effect before the checks, whatever their place in the file.
TEST_F(ConfigurationTest, DriveLines) {
  const std::string r = root().string();
  // What a configuration text must answer and where one drive letter must lead afterwards. The
  // host directory is compared as text, so it has to be spelled just as the reader stores it.
  struct DriveCase {
    const char* name;
    std::string config;
    bool result;
    char letter;
    std::string host;  // empty: no mapping expected
  };
  // Two kinds of bad DRIVE line are told apart. One with no usable letter, no directory, or no
  // blank after the colon is skipped, and the run goes on; one whose directory could be meant in
  // two ways, or starts with ~, gives no mapping and makes the answer false. A good line for C:
  // replaces the mapping the test began with, which is why /nonexistent makes the WILDCAT check
  // fail although the mapping itself is recorded.
  const std::vector<DriveCase> cases = {
      {"drive with colon", "DRIVE D: " + r + "/other\r\nWILDCAT D:\\\r\n", true, 'D', r + "/other"},
      {"lower case, no colon, after its use",
       "WILDCAT d:\\\r\ndrive d " + r + "/other ; remark\r\n", true, 'D', r + "/other"},
      {"host directory keeps its case", "DRIVE D: " + r + "/OtHeR\r\nWILDCAT C:\\WC30\r\n", true,
       'D', r + "/OtHeR"},
      {"quoted, with blank and semicolon",
       "DRIVE E: \"" + r + "/my dir;1\" ; remark\r\nWILDCAT E:\\WC\r\n", true, 'E',
       r + "/my dir;1"},
      {"last one wins", "DRIVE C: /nonexistent\r\nDRIVE C: " + r + "\r\nWILDCAT C:\\WC30\r\n", true,
       'C', r},
      {"later mapping can break an earlier one", "DRIVE C: /nonexistent\r\nWILDCAT C:\\WC30\r\n",
       false, 'C', "/nonexistent"},
      {"malformed lines are ignored",
       "DRIVE\r\nDRIVE DD: /x\r\nDRIVE 1: /x\r\nDRIVE D:\r\nDRIVE D:/x\r\nWILDCAT C:\\WC30\r\n",
       true, 'D', ""},
      // Wherever the program is started from, as the configuration names it.
      {"relative: from the configuration's directory", "DRIVE D: ../other\r\nWILDCAT C:\\WC30\r\n", true, 'D',
       r + "/TALVORN/../other"},
      {"quoted relative", "DRIVE D: \"my dir\"\r\nWILDCAT C:\\WC30\r\n", true, 'D', r + "/TALVORN/my dir"},
      // A line that cannot be read one right way stops the run, whatever else is well.
      {"a blank without quotes", "DRIVE D: " + r + "/my dir\r\nWILDCAT C:\\WC30\r\n", false, 'D', ""},
      {"a quote not closed", "DRIVE D: \"" + r + "/my dir\r\nWILDCAT C:\\WC30\r\n", false, 'D', ""},
      {"a quoted directory and more", "DRIVE D: \"" + r + "\" x\r\nWILDCAT C:\\WC30\r\n", false, 'D', ""},
      {"a ~ is not expanded", "DRIVE D: ~/board\r\nWILDCAT C:\\WC30\r\n", false, 'D', ""},
      {"a path line of two words", "WILDCAT C:\\WC30 old\r\n", false, 'D', ""},
      {"a path line and a remark", "WILDCAT C:\\WC30 ;old\r\n", true, 'D', ""},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Read(c.config);
    EXPECT_EQ(result_, c.result);
    // Read from the run's own drive map after the reader has finished, so it shows the last
    // mapping made for the letter.
    const auto host = run->state.run.files.drives().HostDir(c.letter);
    if (c.host.empty()) {
      EXPECT_FALSE(host.has_value());
    } else {
      // Guards the use of the value in the next line.
      ASSERT_TRUE(host.has_value());
      // The text is not normalised: a relative ../other is expected as /TALVORN/../other below the
      // root, with the dots still in it.
      EXPECT_EQ(host->string(), c.host);
    }
  }
}

// The status window at rows 10 to 14 tells what is going on and is gone afterwards; the
// exploding-open effect stays on.
TEST_F(ConfigurationTest, StatusWindow) {
  WriteText(root() / "TALVORN" / "TALVORN.CFG", "WILDCAT C:\\WC30\r\n");
  // This console keeps the frames it is sent, so that a window already closed by the end can still
  // be looked at.
  testing::RecordingConsole console;
  Screen screen(console);
  DosFiles files;
  files.drives().Map('C', root());
  ListState state(screen, files);
  // No file of this name is in the tree: what matters is its directory, where TALVORN.CFG is
  // looked for.
  state.run.program_path = root() / "TALVORN" / "talvorn";
  DrawMainScreen(state);
  // A copy, because the screen's own buffer goes on changing while the configuration is read.
  const VideoBuffer before = screen.buffer();

  ASSERT_TRUE(ReadConfiguration(state));
  testing::ExpectSameScreen(screen.buffer(), before);
  EXPECT_TRUE(screen.exploding());
  // At least one pause must have happened on the way; the exact number is left open.
  EXPECT_GT(console.pauses(), 0);

  // Finds the first recorded frame whose row 12 holds the text centred in the 35 columns inside
  // the window, or gives null. The pointer leads into console.frames, so it holds as long as no
  // further frame is recorded.
  const auto shows = [&](const std::string& text) {
    for (const VideoBuffer& frame : console.frames) {
      if (testing::Cells(frame, 12, 23, 57) == testing::Centred(text, 35)) return &frame;
    }
    // The cast gives both returns the same type; a bare nullptr would make the return type of the
    // lambda impossible to deduce.
    return static_cast<const VideoBuffer*>(nullptr);
  };
  const VideoBuffer* reading = shows("Reading configuration file.");
  ASSERT_NE(reading, nullptr);
  ASSERT_NE(shows("Checking configuration file."), nullptr);
  // Corner, 35 line characters and corner make 37 cells, for columns 22 to 58.
  std::string top = "\xD5" + std::string(35, '\xCD') + "\xB8";
  // The title has 8 characters: (35 - 8) / 2 gives 13 line characters before it, and the corner
  // makes 14. That leaves 14 line characters and the other corner after it, the 15 in the
  // attribute run below.
  top.replace(14, 8, " Status ");
  EXPECT_EQ(testing::Cells(*reading, 10, 22, 58), top);
  EXPECT_EQ(testing::Attrs(*reading, 10, 22, 58),
            testing::AttrRun(0x1F, 14) + testing::AttrRun(0x2F, 8) + testing::AttrRun(0x1F, 15));
  for (int row = 11; row <= 13; ++row) {
    EXPECT_EQ(testing::Attrs(*reading, row, 22, 58), testing::AttrRun(0x1F, 37)) << row;
  }
  EXPECT_EQ(testing::Cells(*reading, 14, 22, 58), "\xD4" + std::string(35, '\xCD') + "\xBE");
  // Rows 9 and 15 are outside this window.
  EXPECT_EQ(testing::Cells(*reading, 9, 22, 58), before.RowText(9).substr(21, 37));
}

TEST_F(ConfigurationTest, BesideALinkedProgramAndRelativeToTheCurrentDirectory) {
  // Written in lower case here, where the other tests use capitals.
  WriteText(root() / "TALVORN" / "talvorn.cfg", "WILDCAT C:\\WC30\r\n");
  TestRun run(root());
  // Found without regard to case, from an absolute and from a relative program path.
  EXPECT_TRUE(ReadConfiguration(run.state));
  // The current directory belongs to the whole process, so it is saved now and put back before the
  // answers are checked; until then they wait in local variables.
  const fs::path previous = fs::current_path();
  fs::current_path(root());
  run.state.run.program_path = "TALVORN/talvorn";
  const bool relative = ReadConfiguration(run.state);
  fs::current_path(root() / "TALVORN");
  // A path with no directory part means the current directory, which is now TALVORN itself.
  run.state.run.program_path = "talvorn";
  const bool bare = ReadConfiguration(run.state);
  fs::current_path(previous);
  EXPECT_TRUE(relative);
  EXPECT_TRUE(bare);
}

// No TALVORN.CFG is written, and the fixture makes just the directory for it.
TEST_F(ConfigurationTest, MissingFileStopsWithErrorLine) {
  TestRun run(root());
  DrawMainScreen(run.state);
  EXPECT_FALSE(ReadConfiguration(run.state));
  // Said once the screen is given back: where it was looked for.
  EXPECT_EQ(run.state.message_after_screen,
            "talvorn: TALVORN.CFG not found in " + (root() / "TALVORN").string() +
                " (it is looked for beside the program, in the directory of the path it was started by)");
  // At the cursor inside the status window, which stays on screen.
  const VideoBuffer& b = run.console.last();
  // The 10 characters of the word and 25 blanks fill the 35 columns inside the window, so nothing
  // else may stand on that row.
  EXPECT_EQ(testing::Cells(b, 11, 23, 57), "Error!!!!!" + std::string(25, ' '));
  EXPECT_EQ(testing::Attrs(b, 11, 23, 32), testing::AttrRun(0x1F, 10));
  EXPECT_EQ(testing::Cells(b, 12, 23, 57), testing::Centred("Reading configuration file.", 35));
  // The status window is still open on this path, whereas a successful read closes it and restores
  // the screen below.
  EXPECT_EQ(run.state.screen.window_depth(), 1);
}

// The same missing file seen from the whole run: the exit code is the one for a bad configuration,
// and the last screen still shows the error, not the closing lines that a failed check leaves.
TEST_F(ConfigurationTest, MissingFileEndsWholeRunWithConfigurationCode) {
  TestRun run(root());
  EXPECT_EQ(RunTalvorn(run.state), kExitConfiguration);
  EXPECT_NE(run.state.message_after_screen.find(" not found in "), std::string::npos);
  EXPECT_EQ(testing::Cells(run.console.last(), 11, 23, 32), "Error!!!!!");
  EXPECT_EQ(run.console.keys_left(), 0u);
}

// A DRIVE line that leads nowhere makes every path on its drive fail: the windows stay
// as they are, and TALVORN.ERR names the line as their one cause.
TEST_F(ConfigurationTest, ADriveLeadingNowhereIsNamedAsTheCause) {
  // Never created. Its name holds blanks, so the DRIVE line below must put it in quotes to be read
  // as one directory.
  const fs::path nowhere = root() / "no such directory";
  WriteText(root() / "TALVORN" / "TALVORN.CFG",
            "DRIVE C: \"" + nowhere.string() + "\"\r\nWILDCAT C:\\WC30\r\nWILDMAIL C:\\WILDMAIL\r\n");
  // Several windows can come up, since both the WILDCAT and the WILDMAIL path lie on the broken
  // drive; the test supplies four keys and does not check how many are used.
  TestRun run(root(), {kKeyEsc, kKeyEsc, kKeyEsc, kKeyEsc});
  EXPECT_EQ(RunTalvorn(run.state), kExitConfiguration);
  // Without a captured screen, the index in the next line would reach past the end.
  ASSERT_FALSE(run.console.screens_at_keys().empty());
  testing::ExpectErrorWindow(run.console.screens_at_keys()[0], 22, 58, "WildCat! Directory INVALID!", 0x4E);
  const std::string errors = testing::ReadText(root() / "TALVORN.ERR");
  EXPECT_NE(errors.find("The DRIVE C: line of TALVORN.CFG leads to " + nowhere.string() +
                        ", which does not exist: every path on drive C: fails. talvorn --check shows where each "
                        "path leads."),
            std::string::npos)
      << errors;
}

TEST_F(ConfigurationTest, FailedCheckEndsWholeRunWithClosingLine) {
  WriteText(root() / "TALVORN" / "TALVORN.CFG", "WILDCAT C:\\NOWHERE\r\n");
  // One key for the one window expected; the checks below make sure it was used and that no second
  // window waited.
  TestRun run(root(), {kKeyEsc});
  // Set before the run, because the closing screen is expected in this attribute over all its
  // rows.
  run.screen.SetTextAttr(0x07);
  EXPECT_EQ(RunTalvorn(run.state), kExitConfiguration);
  EXPECT_EQ(run.console.keys_left(), 0u);
  ASSERT_EQ(run.console.screens_at_keys().size(), 1u);
  testing::ExpectErrorWindow(run.console.screens_at_keys()[0], 22, 58,
                             "WildCat! Directory INVALID!", 0x4E);
  const VideoBuffer& b = run.console.last();
  // 31 characters of text and 49 blanks fill the 80 columns, so nothing of the main screen may be
  // left behind on the row.
  EXPECT_EQ(b.RowText(1), "Thanks for using Talvorn v3.09!" + std::string(49, ' '));
  // TALVORN.ERR says where C:\NOWHERE\ led, and the closing lines point there.
  EXPECT_EQ(b.RowText(3), "Nothing was changed: TALVORN.CFG first.  See TALVORN.ERR for error message!" +
                              std::string(5, ' '));
  for (int row = 4; row <= VideoBuffer::kRows; ++row)
    EXPECT_EQ(b.RowText(row), std::string(80, ' '));
  for (int row = 1; row <= VideoBuffer::kRows; ++row)
    EXPECT_EQ(b.RowAttrs(row), testing::AttrRun(0x07, 80));
  EXPECT_TRUE(run.console.cursor_visible());
}

// A list file that the checks found but cannot open ends the run in the failure box.
TEST_F(ConfigurationTest, UnopenableListFileIsUnexpectedFailure) {
  // Fails the opening of a single file and leaves other names to the base class. Nothing else is
  // overridden, so the checks still find the file and the failure comes when its lines are to be
  // read. The using line keeps the other OpenText overloads visible, which the override would
  // otherwise hide.
  class ListFails : public DosFiles {
   public:
    using DosFiles::OpenText;
    std::optional<TextReader> OpenText(std::string_view dos_name, int& error) override {
      // An exact comparison: it works because the configured name reaches this call in capitals.
      if (dos_name == "C:\\LISTS\\GOOD.LST") {
        // This number shows up again below, as 13 in the failure box and as Permission denied in
        // TALVORN.ERR.
        error = EACCES;
        return std::nullopt;
      }
      return DosFiles::OpenText(dos_name, error);
    }
  };
  WriteText(root() / "TALVORN" / "TALVORN.CFG",
            "WILDCAT C:\\WC30\r\nWILDMAIL C:\\WILDMAIL\r\nAREASFILE C:\\LISTS\\GOOD.LST\r\n");
  // The single key closes the failure box; no error window comes first, since the checks pass.
  ScriptedConsole console({kKeyEnter});
  Screen screen(console);
  ListFails files;
  files.drives().Map('C', root());
  ListState state(screen, files);
  state.run.program_path = root() / "TALVORN" / "talvorn";
  // The current directory's TALVORN.ERR would be the test program's.
  state.run.error_file = "C:\\TALVORN.ERR";
  EXPECT_EQ(RunTalvorn(state), kExitUnexpectedFailure);
  EXPECT_NE(testing::ReadText(root() / "TALVORN.ERR").find("Unexpected failure: Cannot open C:\\LISTS\\GOOD.LST: "
                                                           "Permission denied\r\n"),
            std::string::npos);
  // The status window is too small for the box: it goes to the whole screen.
  EXPECT_EQ(screen.window_depth(), 0);
  const VideoBuffer& b = console.last();
  // 16 characters of text, 9 blanks and one more cell make the 26 compared; the part after the
  // colon is the error number.
  EXPECT_EQ(testing::Cells(b, 7, 1, 26), "  Address = 1:13" + std::string(9, ' ') + "\xB1");
  EXPECT_EQ(testing::Cells(b, 8, 1, 28), "     Code = 13" + std::string(14, ' '));
  EXPECT_EQ(testing::Cells(b, 10, 1, 37), " Press any key when finished.....    ");
  EXPECT_EQ(testing::Attrs(b, 10, 1, 37), testing::AttrRun(0x0E, 37));
  EXPECT_EQ(console.keys_left(), 0u);
}

// A line the program does not understand is shown after the checks and written to
// TALVORN.ERR with its line number, that it is ignored, the keyword it was most likely
// meant to be and what the run does without that; it fails nothing.
TEST_F(ConfigurationTest, UnknownKeywordsWarnAfterTheChecksAndTheRunGoesOn) {
  const auto run = Read("WILDCAT C:\\WC30\r\nTNTE\r\n\tlog\r\nAREAS\r\nDRIVE 1: /x\r\n" + std::string(30, 'K') +
                        "=value\r\n");
  // The leading tab does not keep the line from being read, so it raises no warning.
  EXPECT_TRUE(run->state.run.settings.LogActions);
  const auto& screens = run->console.screens_at_keys();
  ASSERT_EQ(screens.size(), 4u);
  testing::ExpectErrorWindow(screens[0], 22, 58, "Mailer Directory UNKNOWN!", 0x4E);
  using Lines = std::vector<std::string>;
  // Long warnings are broken at blanks. The first line has 41 characters, and the next word would
  // bring it to 46, more than the window holds; the second has 42.
  testing::ExpectErrorWindow(screens[1], 17, 63,
                             Lines{"TALVORN.CFG line 2: Unknown keyword: TNTE",
                                   "(did you mean TNET?). The line is ignored,",
                                   "so TNET.CFG is left alone."},
                             0x4E);
  testing::ExpectErrorWindow(screens[2], 17, 63,
                             Lines{"TALVORN.CFG line 5: DRIVE line not", "understood (DRIVE 1: /x). The line is",
                                   "ignored."},
                             0x4E);
  // The keyword ends at the equals sign, so the value after it is not repeated in the warning.
  testing::ExpectErrorWindow(screens[3], 17, 63,
                             Lines{"TALVORN.CFG line 6: Unknown keyword:", std::string(30, 'K') + ". The line is",
                                   "ignored."},
                             0x4E);
  EXPECT_FALSE(result_);  // for the mailer alone

  const std::string errors = testing::ReadText(root() / "TALVORN.ERR");
  EXPECT_NE(errors.find("\r\nTALVORN.CFG line 2: Unknown keyword: TNTE (did you mean TNET?). The line is ignored, "
                        "so TNET.CFG is left alone.\r\n"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("\r\nTALVORN.CFG line 5: DRIVE line not understood (DRIVE 1: /x). The line is ignored.\r\n"),
            std::string::npos);
  EXPECT_TRUE(run->state.errors_occurred);

  // The first run is still alive in this scope and holds the lock, so it must let go before the
  // second one reads the same board.
  run->state.run.lock.reset();  // one run of a board at a time
  // With the mailer failure gone, one unknown keyword is left: it still shows its window, yet the
  // answer is true.
  const auto clean = Read("WILDCAT C:\\WC30\r\nNOSUCH\r\n");
  EXPECT_TRUE(result_);
  EXPECT_EQ(clean->console.screens_at_keys().size(), 1u);
}

// The keyword a typo was meant to be, when one is close, and what is missed without it
// only when no other line gives it.
TEST(ConfigurationWarnings, SuggestTheNearestKeyword) {
  // The first two rows differ by a good TNET line: with it, the part about TNET.CFG being left
  // alone is dropped, because the setting is given after all. A word near no keyword, such as
  // NOSUCH, gets neither a suggestion nor a consequence.
  struct Case {
    const char* config;
    const char* text;  // after "TALVORN.CFG line 1: Unknown keyword: "
  } const cases[] = {
      {"TNTE\r\n", "TNTE (did you mean TNET?). The line is ignored, so TNET.CFG is left alone."},
      {"TNTE\r\nTNET\r\n", "TNTE (did you mean TNET?). The line is ignored."},
      {"wildkat c:\\wc30\r\n",
       "wildkat (did you mean WILDCAT?). The line is ignored, so no Wildcat! directory is given."},
      {"LGO\r\n", "LGO (did you mean LOG?). The line is ignored, so no report goes to TALVORN.LOG."},
      {"AREA\r\n", "AREA (did you mean AREAS?). The line is ignored, so AREAS.BBS is left alone."},
      {"TNETFILES C:\\T.LST\r\n",
       "TNETFILES (did you mean TNETFILE?). The line is ignored, so the files of a TNet! list are left alone."},
      {"QIUCK\r\n", "QIUCK (did you mean QUICK?). The line is ignored, so windows open growing."},
      {"NOSUCH\r\n", "NOSUCH. The line is ignored."},
      {"SRT\r\nLOG\r\n", "SRT (did you mean SORT?). The line is ignored, so area lines keep their order."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteText(dir.path() / "T.CFG", c.config);
    std::optional<TextReader> reader = TextReader::Open(dir.path() / "T.CFG");
    ASSERT_TRUE(reader);
    Settings settings;
    DriveMap drives;
    // Calls the line reader directly, without checks, windows or a run, so the warnings can be
    // looked at as values.
    const std::vector<ConfigurationWarning> warnings = ReadConfigurationLines(*reader, settings, drives);
    // Exactly one: the good second line in some rows must not warn, and the next line needs an
    // element to look at.
    ASSERT_EQ(warnings.size(), 1u) << c.config;
    EXPECT_EQ(warnings[0].Text(), std::string("TALVORN.CFG line 1: Unknown keyword: ") + c.text);
  }
}

// A name that was looked for and not found: TALVORN.ERR says where it led and why.
TEST_F(ConfigurationTest, FailedLookupsNameTheHostPathInTheErrorFile) {
  const std::string r = root().string();
  struct Case {
    std::string config;
    std::string line;  // in TALVORN.ERR
  };
  // The rows cover the ways a lookup can fail: the drive has no mapping, a directory on the way is
  // missing, the file itself is missing, or the drive leads nowhere. For NOWHERE\DEEP the first
  // missing directory is named, not the deepest. In the host path, a part that exists keeps its
  // spelling on disk, as wc30 does, and the file not found is in capitals.
  const std::vector<Case> cases = {
      {"WILDCAT Q:\\WC30", "WildCat! Directory INVALID!  Q:\\WC30\\makewild.dat: drive Q: is not mapped"},
      {"WILDCAT C:\\NOWHERE\\DEEP", "WildCat! Directory INVALID!  C:\\NOWHERE\\DEEP\\makewild.dat -> " + r +
                                         "/NOWHERE/DEEP/MAKEWILD.DAT: directory " + r + "/NOWHERE/ does not exist"},
      {"WILDCAT C:\\EMPTY", "WildCat! Directory INVALID!  C:\\EMPTY\\makewild.dat -> " + r +
                               "/EMPTY/MAKEWILD.DAT: no such file in " + r + "/EMPTY"},
      {"DRIVE D: " + r + "/gone\r\nWILDCAT D:\\WC30", "the directory of drive D: (" + r + "/gone) does not exist"},
      {"WILDCAT C:\\WC30\r\nTNETFILE C:\\LISTS\\TNET.LST",
       "C:\\WC30\\GONE.CFG NOT FOUND!  c:\\wc30\\gone.cfg -> " + r + "/wc30/GONE.CFG: no such file in " + r + "/wc30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Takes away what the row before left, so that a text found below was written by this one.
    // Removing a file that is not there is no error.
    fs::remove(root() / "TALVORN.ERR");
    const auto run = Read(c.config + "\r\n");
    EXPECT_FALSE(result_);
    const std::string errors = testing::ReadText(root() / "TALVORN.ERR");
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
  }
}

// Ties the sample board to the reader: the configuration that the board maker writes must pass the
// checks and give the directories that the board reports.
TEST(Configuration, SampleBoardConfigurationPasses) {
  TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(
      dir.path() / "board",
      sample::BoardDescription{
          .conferences = 5, .users = 3, .security_levels = 2, .message_files = false});
  // Drive C: comes from the file's own DRIVE line, not from the test.
  TestRun run(dir.path() / "elsewhere");
  // Points the run at the board's own program directory, where its TALVORN.CFG is looked for.
  run.state.run.program_path = board.program_path;
  ASSERT_TRUE(ReadConfiguration(run.state));
  // The drive lookup gives an optional; the comparison holds only if it has a value and that value
  // is the absolute path of the board.
  EXPECT_EQ(run.state.run.files.drives().HostDir('C'), fs::absolute(board.root));
  const Settings& s = run.state.run.settings;
  EXPECT_EQ(s.WildCatDir, board.wildcat_dir);
  EXPECT_TRUE(s.UseWildMail);
  EXPECT_EQ(s.WildMailDir, board.wildmail_dir);
  EXPECT_TRUE(s.UpdateAreasBbs);
  EXPECT_TRUE(s.UseTNet);
  EXPECT_TRUE(s.LogActions);
}

}  // namespace
}  // namespace talvorn
