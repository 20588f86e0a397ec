// The session's stages driven without a screen: what each stage's end says, and a plan
// made before a question that is never processed on a board changed since.
#include "run/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/dos_path.h"
#include "sample_board.h"
#include "support/engine_run.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Every conference another number: the first goes to the end.
class MovingFrontEnd : public testing::RecordingFrontEnd {
 public:
  RunEdit Edit(BoardRun& run) override {
    run.conferences.splice(run.conferences.end(), run.conferences, run.conferences.begin());
    return RunEdit::kProcess;
  }
  // Every report, one a line.
  std::string All() const {
    std::string all;
    for (const std::string& line : reports) all += line + "\n";
    return all;
  }
};

// Every file of the board with its bytes, Talvorn's own files and the lock aside.
std::map<std::string, std::string> BoardFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || UpperCaseCp437(entry.path().filename().string()).starts_with("TALVORN")) continue;
    files[entry.path().lexically_relative(root).string()] = testing::ReadText(entry.path());
  }
  return files;
}

struct Board {
  Board() : board(sample::MakeSampleBoard(dir.path(), {.conferences = 12, .users = 6})), run(files) {
    testing::WireTestRun(run, dir.path());
  }

  testing::TempDir dir;
  sample::SampleBoard board;
  DosFiles files;
  BoardRun run;
  MovingFrontEnd front;
};

TEST(Session, EachOpeningThatStopsSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(Board&)> damage;
    bool for_undo;
    RunEnd end;
    const char* said;
    StopCause cause;
  } const cases[] = {
      {"no TALVORN.CFG", [](Board& b) { fs::remove(b.board.program_dir / "TALVORN.CFG"); }, false,
       RunEnd::kNoConfiguration, "talvorn: TALVORN.CFG not found in ", StopCause::kReport},
      {"another copy holds the lock", {}, false, RunEnd::kStopped,
       "Talvorn is already running on this board: ", StopCause::kBoardInUse},
      {"a journal that proves nothing", [](Board& b) { testing::WriteText(b.board.HostPath("C:\\WC30\\TALVORN.JNA"), "x\n"); },
       false, RunEnd::kStopped, "Not a journal Talvorn can trust, left as it is: ", StopCause::kJournalRefused},
      {"an undo without a WILDCAT directory", [](Board& b) { fs::remove_all(b.board.HostPath("C:\\WC30\\")); }, true,
       RunEnd::kRefused, "TALVORN.CFG names no WILDCAT directory that exists.", StopCause::kReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    std::optional<FileLock::Result> other;
    if (c.damage) {
      c.damage(b);
    } else {
      other.emplace(FileLock::Take(b.board.HostPath("C:\\WC30\\TALVORN.LCK")));
      ASSERT_TRUE(other->lock.has_value());
    }
    Session session(b.run, b.front);
    const std::optional<StageEnd> end = c.for_undo ? session.OpenForUndo() : session.Open();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->end, c.end);
    EXPECT_NE(b.front.All().find(c.said), std::string::npos) << b.front.All();
    // The value carries the report the front end was told, and why.
    ASSERT_TRUE(end->problem.has_value());
    EXPECT_TRUE(end->problem->message.starts_with(c.said)) << end->problem->message;
    EXPECT_EQ(end->cause, c.cause);
  }
}

// The plan is made before the question and processed after it: a board file written in
// between stops the run before its first change.
TEST(Session, APlanIsNotProcessedOnABoardChangedSinceItWasRead) {
  Board b;
  Session session(b.run, b.front);
  ASSERT_EQ(session.Open(), std::nullopt) << b.front.All();
  ASSERT_EQ(session.Read(), std::nullopt) << b.front.All();
  ASSERT_EQ(session.Edit(), RunEdit::kProcess);
  PlannedEdits planned = session.PlanEdits();
  ASSERT_NE(planned.plan(), nullptr) << b.front.All();
  EXPECT_NE(session.Preview(planned).front().find("Conferences: 12 now"), std::string::npos);

  const fs::path confdesc = b.board.HostPath("C:\\WC30\\CONFDESC.DAT");
  testing::WriteText(confdesc, testing::ReadText(confdesc) + std::string(1, '\0'));
  const auto changed = BoardFiles(b.dir.path());
  const StageEnd processed = session.Process(planned);
  EXPECT_EQ(processed.end, RunEnd::kStopped);
  EXPECT_EQ(b.front.stopped, "Changed by another program since it was read: C:\\WC30\\CONFDESC.DAT");
  ASSERT_TRUE(processed.problem.has_value());
  EXPECT_EQ(processed.problem->message, b.front.stopped);
  EXPECT_EQ(BoardFiles(b.dir.path()), changed);
  EXPECT_TRUE(b.run.summary.empty());
}

#ifdef _WIN32
// A node under DOSBox or vDos holds its files through the C library, which lets no one
// rename them: the run stops before the list, naming the file, and its own lock, held
// all the while, is no node's.
TEST(Session, AFileAnotherProgramHoldsOpenStopsTheRunOnWindows) {
  Board b;
  Session session(b.run, b.front);
  ASSERT_EQ(session.Open(), std::nullopt) << b.front.All();
  std::ofstream node(b.board.HostPath("C:\\WC30\\ALLUSERS.DAT"), std::ios::app);
  ASSERT_TRUE(node.is_open());
  const std::optional<StageEnd> end = session.Read();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->end, RunEnd::kBoardInUse);
  EXPECT_EQ(b.front.stopped, "The board is in use: a process the system does not name holds C:\\WC30\\ALLUSERS.DAT "
                             "open; take the node down, then start Talvorn again.");
}
#endif

}  // namespace
}  // namespace talvorn
