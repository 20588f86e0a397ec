// build/talvorn in a real terminal, told to stop while it processes a large board: a
// termination or hang-up signal, or the terminal itself gone. Processing runs to its end
// and the board comes out fully processed; input that ends while the editor waits ends
// the run with nothing processed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/confdesc_layout.h"
#include "platform/bytes.h"
#include "support/fault_files.h"
#include "tmux_session.h"

namespace talvorn::testing {
namespace {

namespace fs = std::filesystem;

// Large enough that the user file takes a moment to rebuild.
constexpr int kConferences = 300;
constexpr int kUsers = 20'000;

sample::BoardDescription LargeBoard() {
  sample::BoardDescription layout;
  layout.conferences = kConferences;
  layout.users = kUsers;
  layout.describe_users = false;
  return layout;
}

std::string Padded(int n) {
  std::string digits = std::to_string(n);
  return std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
}

// Conference 0 deleted, every later one a number lower: checked from the board's own
// description, file by file.
void ExpectFullyProcessed(const sample::SampleBoard& board) {
  const auto host = [&](const std::string& dos_name) { return board.HostPath(dos_name); };
  const int remaining = kConferences - 1;

  const std::vector<uint8_t> confdesc = sample::ReadBytes(host("C:\\WC30\\CONFDESC.DAT"));
  ASSERT_EQ(confdesc.size(), static_cast<size_t>(remaining) * confdesc::kRecordSize);
  for (int k = 0; k < remaining; ++k) {
    const std::span<const uint8_t> record(confdesc.data() + static_cast<size_t>(k) * confdesc::kRecordSize,
                                          confdesc::kRecordSize);
    ASSERT_EQ(GetU16(record, confdesc::kNumberOffset), k);
    ASSERT_EQ(GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax),
              board.conferences[static_cast<size_t>(k) + 1].name);
  }
  EXPECT_EQ(fs::file_size(host("C:\\WC30\\CONFDESC.BKZ")), static_cast<uintmax_t>(kConferences) * 600);

  const std::vector<uint8_t> makewild = sample::ReadBytes(host("C:\\WC30\\MAKEWILD.DAT"));
  EXPECT_EQ(GetU16(makewild, makewild::kConferenceCountOffset), remaining);

  const size_t new_length = allusers::RecordLength(remaining);
  EXPECT_EQ(fs::file_size(host("C:\\WC30\\ALLUSERS.DAT")), (kUsers + 1) * new_length);
  EXPECT_EQ(fs::file_size(host("C:\\WC30\\ALLUSERS.BKZ")), (kUsers + 1) * allusers::RecordLength(kConferences));
  std::vector<uint8_t> header(new_length);
  {
    std::ifstream in(host("C:\\WC30\\ALLUSERS.DAT"), std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  EXPECT_EQ(GetU32(header, allusers::kHeaderRecordLengthOffset), new_length);

  for (int old_number = 1; old_number < kConferences; ++old_number) {
    const sample::Conference& conference = board.conferences[static_cast<size_t>(old_number)];
    const std::string content = sample::SampleBoard::MessageFileContent(old_number, "DAT");
    const fs::path moved = host(conference.message_path + "MSG" + Padded(old_number - 1) + ".DAT");
    ASSERT_TRUE(fs::exists(moved)) << moved;
    ASSERT_EQ(sample::ReadBytes(moved), std::vector<uint8_t>(content.begin(), content.end())) << moved;
  }
  for (const auto& entry : fs::recursive_directory_iterator(board.root)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find('$'), std::string::npos) << "left under a temporary name: " << entry.path();
    EXPECT_NE(name, "MSG" + Padded(kConferences - 1) + ".DAT") << entry.path();
  }

  // The last updaters ran, and the log was written.
  EXPECT_TRUE(fs::exists(host("C:\\WC30\\TNET.BKZ")));
  EXPECT_TRUE(fs::exists(host("C:\\WILDMAIL\\WM.BKZ")));
  EXPECT_NE(ReadText(board.program_dir / "TALVORN.LOG").find("Conference: 0 DELETED!"), std::string::npos);
}

bool WaitUntilGone(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The user file's backup appears half-way through processing; the steps after it, each
// with its window exploding, still take a good part of a second in a terminal.
bool WaitUntilExists(const std::filesystem::path& path, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ProcessingInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

struct StopRequest {
  const char* name;
  int signo;  // 0: the terminal goes
};

class StopDuringProcessing : public ProcessingInTerminal, public ::testing::WithParamInterface<StopRequest> {};

TEST_P(StopDuringProcessing, WaitsUntilTheBoardIsFullyProcessed) {
  const StopRequest& stop = GetParam();
  TalvornRun run(LargeBoard());
  const fs::path backup = run.board().HostPath("C:\\WC30\\ALLUSERS.BKZ");
  ASSERT_FALSE(fs::exists(backup));
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Main Board", std::chrono::seconds(60))) << session.last_text();
  const pid_t pid = run.Pid();
  ASSERT_GT(pid, 0);

  session.SendKeys({"M-d", "F10"});
  ASSERT_TRUE(WaitUntilExists(backup, std::chrono::seconds(120))) << session.last_text();
  if (stop.signo != 0) {
    ASSERT_EQ(::kill(pid, stop.signo), 0);
  } else {
    session.Kill();
  }
  ASSERT_TRUE(WaitUntilGone(pid, std::chrono::seconds(600)));
  if (stop.signo != 0) {
    // Held until processing and the log are done; then the run ends by it, as a
    // completed run, and says so.
    EXPECT_EQ(run.WaitForExit(), 0) << session.last_text();
    EXPECT_NE(session.last_text().find(" came during processing; the run completed.\nEXIT=0"), std::string::npos)
        << session.last_text();
  }
  ExpectFullyProcessed(run.board());
}

INSTANTIATE_TEST_SUITE_P(Requests, StopDuringProcessing,
                         ::testing::Values(StopRequest{"Terminate", SIGTERM}, StopRequest{"HangUp", SIGHUP},
                                           StopRequest{"TerminalGone", 0}),
                         [](const ::testing::TestParamInfo<StopRequest>& info) { return info.param.name; });

// Keys pressed while the run processes (Esc while the terminal is too small, Ctrl-C, any
// key) were not aimed at the completion window, which stays until a key is pressed at it.
TEST_F(ProcessingInTerminal, KeysPressedDuringProcessingLeaveTheCompletionToBeSeen) {
  TalvornRun run(LargeBoard());
  const fs::path backup = run.board().HostPath("C:\\WC30\\ALLUSERS.BKZ");
  run.Start();
  TmuxSession& session = run.session();
  ASSERT_TRUE(session.WaitFor("Main Board", std::chrono::seconds(60))) << session.last_text();
  session.SendKeys({"M-d", "F10"});
  ASSERT_TRUE(WaitUntilExists(backup, std::chrono::seconds(120))) << session.last_text();
  session.Resize(70, 20);
  session.SendKeys({"Escape", "C-c", "Enter", "x"});
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitFor("Process is complete!", std::chrono::seconds(120))) << session.last_text();
  // Still waiting for its key a while later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(session.Text().find("Press any key..."), std::string::npos) << session.last_text();
  EXPECT_EQ(session.Text().find("EXIT="), std::string::npos) << session.last_text();
  session.SendKeys({"Enter"});
  EXPECT_EQ(run.WaitForExit(), 0) << session.last_text();
  ExpectFullyProcessed(run.board());
}

TEST_F(ProcessingInTerminal, InputEndingWhileTheEditorWaitsEndsTheRunWithoutProcessing) {
  TalvornRun run;
  const BoardFiles before = SnapshotBoard(run.board().root);
  // The hang-up is ignored, so only the end of input tells the program the terminal went.
  run.Start("", "trap \"\" HUP;");
  ASSERT_TRUE(run.session().WaitFor("Main Board")) << run.session().last_text();
  const pid_t pid = run.Pid();
  ASSERT_GT(pid, 0);
  run.session().SendKeys({"M-d"});  // a deletion marked
  ASSERT_TRUE(run.session().WaitFor("(*D)")) << run.session().last_text();
  run.session().Kill();
  ASSERT_TRUE(WaitUntilGone(pid, std::chrono::seconds(30)));
  BoardFiles after = SnapshotBoard(run.board().root);
  after.erase("talvorn.pid");
  EXPECT_TRUE(ChangedFiles(before, after).empty());
}

}  // namespace
}  // namespace talvorn::testing

namespace talvorn::testing {
namespace {

// The board's own files, relative to its root: what the program keeps for itself (its
// configuration naming this root, the log, the error file, the journal and undo data) and
// the test's pid file aside.
BoardFiles BoardOnly(const sample::SampleBoard& board) {
  BoardFiles files = SnapshotBoard(board.root);
  std::erase_if(files, [](const auto& entry) {
    const std::string upper = UpperCaseCp437(fs::path(entry.first).filename().string());
    return upper == "TALVORN.CFG" || upper == "TALVORN.LOG" || upper == "TALVORN.ERR" || upper == "TALVORN.PID";
  });
  return files;
}

bool Committed(const sample::SampleBoard& board) {
  for (const char* name : {"C:\\WC30\\TALVORN.JNA", "C:\\WC30\\TALVORN.JNB"}) {
    const fs::path journal = board.HostPath(name);
    if (fs::exists(journal) && ReadText(journal).find("\ncommitted ") != std::string::npos) return true;
  }
  return false;
}

sample::BoardDescription KillBoard() {
  sample::BoardDescription layout;
  layout.conferences = 300;
  layout.users = 2000;
  layout.describe_users = false;
  return layout;
}

// Files an earlier run left at names this run uses, which it takes aside.
void PlantLeftovers(const sample::SampleBoard& board) {
  WriteText(board.HostPath("C:\\WC30\\CONFDESC.$$$"), "left over");
  WriteText(board.HostPath("C:\\WILDMAIL\\AREAS.$$$"), "left over too");
}

// Delete 3, clear 5, tag 8 and 9 and move them in front of 1, process.
const std::vector<std::string> kEdits = {"Right", "Right", "Right", "M-d",   "Right", "M-c", "Right",
                                         "Right", "Space", "Space", "Home",  "Right", "M-i", "F10"};

// Twenty moments in five shards, so that each stays well within a test's time under the
// sanitizers, where putting back a run killed in the message base takes longest.
constexpr int kKillShards = 5;
class KilledInTerminal : public ProcessingInTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(KilledInTerminal, AtAnyMomentTheNextStartPutsTheBoardBack) {
  const int shard = GetParam();
  // The completed run, and how long it takes here.
  TalvornRun model(KillBoard());
  PlantLeftovers(model.board());
  const BoardFiles before = BoardOnly(model.board());
  model.Start();
  ASSERT_TRUE(model.session().WaitFor("Main Board", std::chrono::seconds(60))) << model.session().last_text();
  const auto started = std::chrono::steady_clock::now();
  model.session().SendKeys(kEdits);
  ASSERT_TRUE(model.session().WaitFor("Process is complete!", std::chrono::seconds(120)))
      << model.session().last_text();
  const auto duration = std::chrono::steady_clock::now() - started;
  model.session().SendKeys({"Enter"});
  ASSERT_EQ(model.WaitForExit(), 0);
  const BoardFiles complete = BoardOnly(model.board());
  ASSERT_NE(before, complete);

  constexpr int kPoints = 20;
  int rolled_back = 0;
  for (int point = shard; point < kPoints; point += kKillShards) {
    const auto delay = duration * (point + 1) / (kPoints + 2);
    SCOPED_TRACE("killed " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()) +
                 " ms after F10");
    TalvornRun run(KillBoard());
    PlantLeftovers(run.board());
    run.Start();
    TmuxSession& session = run.session();
    ASSERT_TRUE(session.WaitFor("Main Board", std::chrono::seconds(60))) << session.last_text();
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0);
    session.SendKeys(kEdits);
    // (The session goes with the next start.)
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntilGone(pid, std::chrono::seconds(30)));
    const bool committed = Committed(run.board());

    // The next start: a run that had begun is put back, and a window says so.
    fs::remove(run.board().root / "talvorn.pid");
    run.Start();
    TmuxSession& again = run.session();
    // Either the window about the run put back, or straight the list.
    std::string screen;
    // Putting back a run killed in the message base takes seconds, more under the
    // sanitizers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while ((screen = again.Text()).find("Board put back") == std::string::npos &&
           screen.find("Sysop Chat") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool put_back = screen.find("Board put back") != std::string::npos;
    if (put_back) {
      ++rolled_back;
      again.SendKeys({"Enter"});
      ASSERT_TRUE(again.WaitFor("Sysop Chat", std::chrono::seconds(60))) << again.last_text();
    }
    // Nothing edited: Esc ends the program without a question. Putting a run back is
    // reported, which a script learns from the exit code.
    again.SendKeys({"Escape"});
    ASSERT_EQ(run.WaitForExit(), put_back ? 1 : 0) << again.last_text();
    // A kill while a file was being written under a name only the run uses leaves it
    // unproved: kept where it is and named, never erased. Any other difference is a fault.
    const std::filesystem::path error_file = run.board().root / "TALVORN.ERR";
    const std::string errors = std::filesystem::exists(error_file) ? ReadText(error_file) : "";
    for (const std::string& name : ChangedFiles(committed ? complete : before, BoardOnly(run.board()))) {
      std::string dos_name = "C:\\" + name;
      std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
      const bool temporary = name.find(".$") != std::string::npos;
      EXPECT_TRUE(temporary && errors.find("Left where it is: " + dos_name + " (not proved to be the run's") !=
                                   std::string::npos)
          << name << " differs after the start\n" << errors;
    }
    if (HasFailure()) return;
  }
  // Most moments fall before the commit.
  EXPECT_GT(rolled_back, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledInTerminal, ::testing::Range(0, kKillShards));

}  // namespace
}  // namespace talvorn::testing
