// The conference list driven by a real terminal's keys: tagging, moving, marking, the
// quit question, and a processed change ending in the completion window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsfiles/confdesc_layout.h"
#include "platform/bytes.h"
#include "tmux_session.h"

namespace talvorn::testing {
namespace {

constexpr const char* kClosingLine = "Thanks for using Talvorn v3.09!";

// The name CONFDESC.DAT gives record `index`.
std::string NameOfRecord(const std::vector<uint8_t>& file, size_t index) {
  return GetLengthPrefixed(std::span(file).subspan(index * confdesc::kRecordSize, confdesc::kRecordSize),
                           confdesc::kNameOffset, confdesc::kNameMax);
}

class EditingInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
  // Alt-letter the way a terminal without an Alt key sends it: Esc, then the letter.
  static void Alt(TmuxSession& session, const std::string& letter) { session.SendKeys({"Escape", letter}); }
};

TEST_F(EditingInTerminal, TagMoveDeleteThenQuitWithoutProcessing) {
  TalvornRun run;
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Sysop Chat")) << session.last_text();
  const auto before = sample::ReadBytes(run.board().HostPath("C:\\WC30\\CONFDESC.DAT"));
  const std::string first = NameOfRecord(before, 0);
  const std::string third = NameOfRecord(before, 2);

  session.SendKeys({"Right", "Right", "Space"});  // tag conference 2; the bar moves on to 3
  ASSERT_TRUE(session.WaitFor("( 1)  2. " + third)) << session.last_text();
  session.SendKeys({"Home"});
  Alt(session, "i");  // move it in front of conference 0
  ASSERT_TRUE(session.WaitFor("(  )  0. " + third)) << session.last_text();
  EXPECT_TRUE(session.WaitFor("(  )  1. " + first)) << session.last_text();
  Alt(session, "d");  // mark the new conference 0 for deletion
  ASSERT_TRUE(session.WaitFor("(*D)  0. " + third)) << session.last_text();

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Abort program (Y/N) [N]")) << session.last_text();
  EXPECT_TRUE(session.WaitFor("All changes will be lost!")) << session.last_text();
  session.SendKeys({"y"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_EQ(sample::ReadBytes(run.board().HostPath("C:\\WC30\\CONFDESC.DAT")), before)
      << "quitting changes nothing";
}

TEST_F(EditingInTerminal, ProcessingAChangeEndsInTheCompletionWindow) {
  sample::BoardDescription layout;
  layout.conferences = 20;
  layout.users = 50;
  TalvornRun run(layout);
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Sysop Chat")) << session.last_text();
  const auto before = sample::ReadBytes(run.board().HostPath("C:\\WC30\\CONFDESC.DAT"));

  Alt(session, "d");  // delete conference 0
  ASSERT_TRUE(session.WaitFor("(*D)  0.")) << session.last_text();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitFor("Process is complete!")) << session.last_text();
  EXPECT_TRUE(session.WaitFor("Press any key...")) << session.last_text();
  session.SendKeys({"Enter"});
  // The closing lines have scrolled up by then: the summary ends with how to undo.
  ASSERT_TRUE(session.WaitFor("until the next run):\n  ./TALVORN/talvorn --undo\n")) << session.last_text();
  EXPECT_EQ(run.WaitForExit(), 0);

  const auto after = sample::ReadBytes(run.board().HostPath("C:\\WC30\\CONFDESC.DAT"));
  ASSERT_EQ(after.size(), before.size() - confdesc::kRecordSize);
  EXPECT_EQ(NameOfRecord(after, 0), NameOfRecord(before, 1)) << "conference 1 became conference 0";
  EXPECT_EQ(sample::ReadBytes(run.board().HostPath("C:\\WC30\\CONFDESC.BKZ")), before);
}

TEST_F(EditingInTerminal, AClickMovesTheHighlightAndMouseReportingEndsWithTheList) {
  TalvornRun run;
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor(" #0 of 60 ")) << session.last_text();
  EXPECT_TRUE(session.MouseReporting());
  // What the terminal sends for a click on row 7, column 50: item 10, conference 9.
  session.SendText("\x1b[<0;50;7M\x1b[<0;50;7m");
  ASSERT_TRUE(session.WaitFor(" #9 of 60 ")) << session.last_text();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_FALSE(session.MouseReporting());
}

// The digits of a number show on the frame while it is typed and go with the pause that
// ends it, on the terminal's own clock; a click on F10-Process asks first.
TEST_F(EditingInTerminal, TypedDigitsShowUntilThePauseAndAClickOnF10Asks) {
  TalvornRun run;
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor(" #0 of 60 ")) << session.last_text();
  session.SendKeys({"4", "2"});
  ASSERT_TRUE(session.WaitFor(" #42 of 60 \u2550 Go to 42_ ")) << session.last_text();
  ASSERT_TRUE(session.WaitFor(" #42 of 60 \u2550\u2550\u2550")) << session.last_text();
  session.SendText("\x1b[<0;60;25M\x1b[<0;60;25m");
  ASSERT_TRUE(session.WaitFor("Process the changes? (Y/N) [N]")) << session.last_text();
  session.SendKeys({"n", "/"});  // back in the list, whose find window opens
  ASSERT_TRUE(session.WaitFor(" Find a conference ")) << session.last_text();
  EXPECT_EQ(session.last_text().find("Process the changes?"), std::string::npos) << session.last_text();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(" #42 of 60 ")) << session.last_text();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  EXPECT_EQ(run.WaitForExit(), 0);
}

TEST_F(EditingInTerminal, NoMouseLeavesTheTerminalsSelectionAlone) {
  TalvornRun run;
  const std::string configuration = ReadText(run.board().program_dir / "TALVORN.CFG");
  std::vector<std::string> lines;
  for (size_t start = 0; start < configuration.size();) {
    const size_t end = configuration.find("\r\n", start);
    lines.push_back(configuration.substr(start, end - start));
    start = end == std::string::npos ? configuration.size() : end + 2;
  }
  lines.push_back("NOMOUSE");
  run.WriteConfiguration(lines);
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor(" #0 of 60 ")) << session.last_text();
  EXPECT_FALSE(session.MouseReporting());
  Alt(session, "d");
  ASSERT_TRUE(session.WaitFor("(*D)  0.")) << session.last_text();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Abort program (Y/N) [N]")) << session.last_text();
  session.SendKeys({"y"});
  ASSERT_TRUE(session.WaitFor(kClosingLine)) << session.last_text();
  EXPECT_EQ(run.WaitForExit(), 0);
}

}  // namespace
}  // namespace talvorn::testing
