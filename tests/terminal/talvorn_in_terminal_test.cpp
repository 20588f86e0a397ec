// build/talvorn in a real terminal (tmux): what the user sees, the keys, the signals and
// the terminal given back afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/exit_codes.h"
#include "platform/file_lock.h"
#include "support/fault_files.h"
#include "tmux_session.h"

namespace talvorn::testing {
namespace {

constexpr const char* kClosingLine = "Thanks for using Talvorn v3.09!";
// The two leading blanks count as columns: column 2 is the A of Alt-C and column 7 the dash before
// Clear, which the colour checks below rely on.
constexpr const char* kKeyHelpRow =
    "  Alt-C-Clear  Alt-D-Delete  Alt-I-Insert  SPACE-Tag  F10-Process     ESC-QUIT";

// A pane row as one code point per column.
std::u32string Columns(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits, and each following byte adds six. For E2 96 92
    // the length is 3, the mask 0x0F and the start value 2; then come 0x96 and 0x2592, the shade
    // character.
    char32_t ch = length == 1 ? byte : byte & (0x7F >> length);
    // The bound on i + k stops a sequence cut off at the end of the row from being read past it.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += ch;
    i += static_cast<size_t>(length);
  }
  return out;
}

// The colours of each column of a row captured with escapes: ANSI numbers, bright ones
// as 8 to 15; -1 is the terminal's default.
struct Look {
  int fg = -1;
  int bg = -1;
  bool operator==(const Look&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << "fg " << look.fg << " bg " << look.bg;
  }
};

// Walks the row once with the look now in force: an escape changes it and adds no entry, a
// character adds one entry. It expects colour escapes only, those ending in m, and starts from the
// default colours, so nothing carries over from the row above.
std::vector<Look> Looks(const std::string& row_with_escapes) {
  std::vector<Look> looks;
  Look look;
  bool bold = false;
  for (size_t i = 0; i < row_with_escapes.size();) {
    if (row_with_escapes.compare(i, 2, "\x1b[") == 0) {
      const size_t end = row_with_escapes.find('m', i);
      std::vector<int> codes;
      std::string number;
      // The loop includes the m itself, which closes the last number. A missing number counts as
      // 0, so an escape with no digits at all is a reset.
      for (size_t k = i + 2; k <= end; ++k) {
        if (k == end || row_with_escapes[k] == ';') {
          codes.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += row_with_escapes[k];
        }
      }
      // Codes apply from left to right, so a reset wipes only what came before it: 0;1;37;44 ends
      // as bold, foreground 7 and background 4, which is shown as 15 on 4.
      for (size_t k = 0; k < codes.size(); ++k) {
        const int code = codes[k];
        if (code == 0) look = Look{}, bold = false;
        else if (code == 1) bold = true;
        else if (code >= 30 && code <= 37) look.fg = code - 30;
        else if (code >= 90 && code <= 97) look.fg = code - 90 + 8;
        else if (code >= 40 && code <= 47) look.bg = code - 40;
        else if (code == 39) look.fg = -1;
        else if (code == 49) look.bg = -1;
        else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
          (code == 38 ? look.fg : look.bg) = codes[k + 2];
          // Steps over the 5 and the colour number. Read as codes of their own, the last number of
          // 38;5;1 would switch bold on.
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(row_with_escapes[i]);
    Look shown = look;
    // Bold brightens a copy, so the colour in force stays as it was sent. Foreground 7 becomes 15;
    // the default of -1 and colours from 8 up stay unchanged.
    if (bold && shown.fg >= 0 && shown.fg < 8) shown.fg += 8;
    looks.push_back(shown);
    // Steps by whole code points, as Columns does, so an index means the same column in both
    // results.
    i += byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  }
  return looks;
}

// Keeps empty lines, so that an index stays a screen row. A text ending in a newline gives one
// more, empty, line, and an empty text gives a single empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TmuxSession::Options TerminalOfSize(int columns, int rows) {
  TmuxSession::Options options;
  options.columns = columns;
  options.rows = rows;
  return options;
}

// ANSI numbering, not the PC's, where blue is 1, cyan 3 and red 4. A colour passed on without
// conversion would therefore fail the checks: red would arrive as blue. Bright white is 7 plus 8.
constexpr int kAnsiBlack = 0, kAnsiRed = 1, kAnsiBlue = 4, kAnsiCyan = 6, kBrightWhite = 15;

class TalvornInTerminal : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a machine without tmux reports skipped
  // tests and not failed ones.
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  // The program has ended with `exit_code`, the terminal's settings are as before, and
  // a command typed at the shell prompt afterwards is echoed and run.
  static void ExpectTerminalGivenBack(TalvornRun& run, int exit_code) {
    EXPECT_EQ(run.WaitForExit(), exit_code) << run.session().last_text();
    ExpectTerminalUsable(run);
  }
  static void ExpectTerminalUsable(TalvornRun& run) {
    // A failed ASSERT leaves only this helper; the test that called it goes on. The newline in
    // front makes the prompt match only at the start of a row.
    ASSERT_TRUE(run.session().WaitFor("\nready>")) << run.session().last_text();
    EXPECT_NE(run.session().last_text().find("TTY=RESTORED"), std::string::npos)
        << run.session().last_text();
    // The shell does the sum, so 42 appears nowhere in what is typed. The first expected line
    // shows that echo is on again, the second that the shell really ran the command.
    run.session().SendText("echo typed-$((6*7))");
    run.session().SendKeys({"Enter"});
    EXPECT_TRUE(run.session().WaitFor("echo typed-$((6*7))\ntyped-42"))
        << run.session().last_text();
  }
};

TEST_F(TalvornInTerminal, EditorShowsTheMainScreenAndEscEndsTheRun) {
  TalvornRun run;
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Main Board")) << session.last_text();
  ASSERT_TRUE(session.WaitFor(kKeyHelpRow)) << session.last_text();  // the frame is complete

  const std::vector<std::string> rows = session.Rows();
  ASSERT_EQ(rows.size(), 25u);
  // Searching backwards from position 0 can match only at the start of the row, so this tests for
  // a prefix.
  EXPECT_EQ(rows[0].rfind(" Talvorn v3.09", 0), 0u) << rows[0];
  EXPECT_EQ(rows[24], kKeyHelpRow);
  // Counted in code points, because a frame character takes three bytes in UTF-8 and the byte
  // count would be well over 80.
  EXPECT_EQ(Columns(rows[1]).size(), 80u);  // the list window's top frame spans the screen

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  ExpectTerminalGivenBack(run, 0);
  // The closing line stays where the run left it, above the shell's lines.
  EXPECT_EQ(session.Rows()[0], kClosingLine);
}

// Keys typed before the list is seen (before the program starts, and while its opening
// windows grow) are dropped: no mark, no tag, F10 neither processes nor ends the run.
TEST_F(TalvornInTerminal, KeysTypedBeforeTheListAppearsChangeNothing) {
  TalvornRun run;
  const BoardFiles before = SnapshotBoard(run.board().root);
  run.Start("", "sleep 1;");
  TmuxSession& session = run.session();
  session.SendKeys({"Space", "M-d", "DC", "F10"});
  ASSERT_GT(run.Pid(), 0);
  session.SendKeys({"Space", "M-d", "DC", "F10"});
  ASSERT_TRUE(session.WaitFor(kKeyHelpRow)) << session.last_text();
  ASSERT_TRUE(session.WaitFor(" #0 of 60 ")) << session.last_text();
  const std::string list = session.Text();
  EXPECT_EQ(list.find("(*D)"), std::string::npos) << list;
  EXPECT_EQ(list.find("( 1)"), std::string::npos) << list;
  EXPECT_EQ(list.find("Tagged"), std::string::npos) << list;

  session.SendKeys({"Escape"});  // nothing changed: no question
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  ExpectTerminalGivenBack(run, 0);
  BoardFiles after = SnapshotBoard(run.board().root);
  after.erase("talvorn.pid");
  EXPECT_EQ(ChangedFiles(before, after), std::vector<std::string>{});
}

TEST_F(TalvornInTerminal, ConfigurationErrorShowsOverTheMainScreenInPcColours) {
  TalvornRun run;
  // Drive C: still maps to the board, so the directory that does not exist on it is what gets
  // reported.
  run.WriteConfiguration({"DRIVE C: " + run.board().root.string(), "WILDCAT C:\\NOWHERE"});
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Press any key to continue..")) << session.last_text();

  const std::vector<std::string> rows = session.Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].rfind(" Talvorn v3.09", 0), 0u) << rows[0];
  EXPECT_EQ(rows[24], kKeyHelpRow);
  EXPECT_EQ(Columns(rows[1]), std::u32string(80, U'\u2592'));  // the shade fill
  // Converted first, so that 65 and 9 count columns and not bytes.
  EXPECT_EQ(Columns(rows[23]).substr(65, 9), U" Memory: ");
  EXPECT_NE(session.last_text().find("WildCat! Directory INVALID!"), std::string::npos);
  EXPECT_NE(session.last_text().find("\u2552"), std::string::npos);  // window frame corner

  // PC colours arrive in the terminal's order: red on cyan for the key names, black on
  // cyan for the rest of the key help, bright white on blue for the shade.
  const std::vector<std::string> escaped = SplitLines(session.TextWithEscapes());
  // At least 25 and not exactly: SplitLines adds an empty entry when the captured text ends in a
  // newline.
  ASSERT_GE(escaped.size(), 25u);
  const std::vector<Look> help = Looks(escaped[24]);
  const std::vector<Look> shade = Looks(escaped[1]);
  ASSERT_GE(help.size(), 10u);
  ASSERT_EQ(shade.size(), 80u);
  EXPECT_EQ(help[2], (Look{kAnsiRed, kAnsiCyan}));    // "Alt-C"
  EXPECT_EQ(help[7], (Look{kAnsiBlack, kAnsiCyan}));  // "-Clear"
  // Bright white may be sent as code 97 or as bold with 37; Looks turns both into 15.
  EXPECT_EQ(shade[0], (Look{kBrightWhite, kAnsiBlue}));

  session.SendKeys({"x"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  ExpectTerminalGivenBack(run, kExitConfiguration);
}

// Once the terminal is given back, the stop says which directory held no TALVORN.CFG.
TEST_F(TalvornInTerminal, MissingConfigurationNamesWhereItWasLookedFor) {
  TalvornRun run;
  std::filesystem::remove(run.board().program_dir / "TALVORN.CFG");
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("TALVORN.CFG not found in " + run.board().program_dir.string()))
      << session.last_text();
  ExpectTerminalGivenBack(run, kExitConfiguration);
}

// Another copy holds the board: said on the terminal as it is, the screen never taken.
TEST_F(TalvornInTerminal, ABoardInUseIsSaidWithoutTakingTheScreen) {
  TalvornRun run;
  const std::filesystem::path lock_file = run.board().HostPath("C:\\WC30\\TALVORN.LCK");
  FileLock::Result other = FileLock::Take(lock_file);
  ASSERT_TRUE(other.lock.has_value());
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("nothing was changed.")) << session.last_text();
  std::string said = session.last_text();
  std::erase(said, '\n');  // the terminal broke the line where it was full
  EXPECT_NE(said.find("talvorn: Talvorn is already running on this board: " + lock_file.string() +
                      " is held by process " + std::to_string(::getpid()) + "; nothing was changed."),
            std::string::npos)
      << session.last_text();
  ExpectTerminalGivenBack(run, kExitBoardInUse);
  EXPECT_EQ(session.last_text().find("Talvorn v3.09"), std::string::npos) << session.last_text();
}

// A report that stops the run is said again once the screen is given back, beside
// where TALVORN.ERR lies.
TEST_F(TalvornInTerminal, TheReportThatStoppedTheRunIsSaidOnceTheScreenIsGivenBack) {
  TalvornRun run;
  std::filesystem::remove(run.board().HostPath("C:\\WC30\\CONFDESC.DAT"));
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Press any key to continue..")) << session.last_text();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("talvorn: Error opening: C:\\WC30\\CONFDESC.DAT\ntalvorn: the problems are in " +
                              (run.board().root / "TALVORN.ERR").string() + "\n"))
      << session.last_text();
  ExpectTerminalGivenBack(run, kExitFatalReport);
}

TEST_F(TalvornInTerminal, SignalWhileWaitingForAKeyEndsTheRunAndGivesTheTerminalBack) {
  struct Case {
    int signo;
    int exit_code;
  };
  // The codes follow the shell's rule of 128 plus the signal number: 15 gives 143, 1 gives 129 and
  // 2 gives 130. Each case needs a new run, as the signal ends the program.
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 130}}) {
    SCOPED_TRACE(strsignal(c.signo));
    TalvornRun run;
    run.Start();
    ASSERT_TRUE(run.session().WaitFor("Main Board")) << run.session().last_text();
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signo), 0);
    ExpectTerminalGivenBack(run, c.exit_code);
    // The last screen stays readable on the terminal's normal screen.
    EXPECT_NE(run.session().last_text().find(kKeyHelpRow), std::string::npos)
        << run.session().last_text();
  }
}

TEST_F(TalvornInTerminal, CrashGivesTheTerminalBackBeforeTheProcessDies) {
  for (const int signo : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signo));
    TalvornRun run;
    run.Start();
    ASSERT_TRUE(run.session().WaitFor("Main Board")) << run.session().last_text();
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signo), 0);
    // The signal's own exit status, or the sanitizer's report and its exit code.
    const int exit_code = run.WaitForExit();
    // Only above zero, since the value depends on the build: a plain death by signal gives 139 for
    // SIGSEGV and 134 for SIGABRT. That is why the terminal check is called directly, without an
    // expected exit code.
    EXPECT_GT(exit_code, 0) << run.session().last_text();
    ExpectTerminalUsable(run);
  }
}

TEST_F(TalvornInTerminal, ProgramEndsWhenTheTerminalGoes) {
  struct Case {
    const char* name;
    const char* setup;
  };
  const Case cases[] = {
      {"hang-up signal", ""},
      {"hang-up ignored: the end of input quits", "trap \"\" HUP;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TalvornRun run;
    // A signal ignored by the shell stays ignored in the programs it starts, so in the second case
    // the program can notice the loss only through its input.
    run.Start("", c.setup);
    ASSERT_TRUE(run.session().WaitFor("Main Board")) << run.session().last_text();
    // The pid is taken while the session lives: after Kill there is no shell left to report an
    // exit code, and watching the process is the only way to see it end.
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0);
    run.session().Kill();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessGone(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ProcessGone(pid));
    // The check above is an EXPECT so that this line is still reached, and a program that hangs
    // does not outlive the test.
    if (!ProcessGone(pid)) ::kill(pid, SIGKILL);
  }
}

TEST_F(TalvornInTerminal, TooSmallTerminalWaitsForAResizeOrEsc) {
  TalvornRun run(sample::BoardDescription{}, TerminalOfSize(70, 20));
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Talvorn needs a terminal of at least 80x25")) << session.last_text();
  EXPECT_EQ(session.last_text().find("Talvorn v3.09"), std::string::npos);

  // Larger than needed: the screen is drawn centred.
  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitFor("Main Board")) << session.last_text();
  // Of the 20 spare columns 10 go to the left, and of the 5 spare rows 2 go above. The title is
  // therefore on row 2 and the key help on row 24 + 2 = 26.
  ASSERT_TRUE(session.WaitFor(std::string(10, ' ') + kKeyHelpRow)) << session.last_text();
  const std::vector<std::string> rows = session.Rows();
  ASSERT_EQ(rows.size(), 30u);
  // Compares the row with itself after its first ten columns are replaced by blanks, so it fails
  // only when something is drawn in that margin.
  EXPECT_EQ(rows[2], std::string(10, ' ') + rows[2].substr(10));
  EXPECT_EQ(rows[2].substr(10).rfind(" Talvorn v3.09", 0), 0u) << rows[2];
  EXPECT_EQ(rows[26], std::string(10, ' ') + kKeyHelpRow);

  // Too small again while the editor waits: Esc is the one key offered, and it quits.
  session.Resize(79, 30);
  ASSERT_TRUE(session.WaitFor("Talvorn needs a terminal")) << session.last_text();
  session.SendKeys({"Escape"});
  ExpectTerminalGivenBack(run, 0);
}

TEST_F(TalvornInTerminal, EscWhileTooSmallAtStartQuitsBeforeAnythingIsShown) {
  // Wide enough but one row short, the counterpart of the width case above.
  TalvornRun run(sample::BoardDescription{}, TerminalOfSize(80, 24));
  run.Start();
  ASSERT_TRUE(run.session().WaitFor("press Esc to quit")) << run.session().last_text();
  run.session().SendKeys({"Escape"});
  ExpectTerminalGivenBack(run, 0);
  EXPECT_EQ(run.session().last_text().find("Talvorn v3.09"), std::string::npos);
}

TEST_F(TalvornInTerminal, FallsBackToUtf8WhenTheLocaleIsNotUtf8) {
  TalvornRun run;
  // LC_ALL overrides the other locale variables, so the program starts under the plain C locale
  // whatever the machine has set.
  run.Start("env LANG= LC_ALL=C");
  ASSERT_TRUE(run.session().WaitFor("Main Board")) << run.session().last_text();
  // The conference name is ASCII and would look right in either encoding; the frame corner shows
  // that UTF-8 was really sent.
  EXPECT_EQ(Columns(run.session().Rows()[1]).front(), U'\u2552');
  run.session().SendKeys({"Escape"});
  ExpectTerminalGivenBack(run, 0);
}

}  // namespace
}  // namespace talvorn::testing
