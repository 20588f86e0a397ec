// Whole runs in-process on boards that go wrong: a mail file removed while the editor is
// open, the input closed while the editor waits, and faults in the middle of processing
// (a full disk, a read-only name that appears, a file removed, a failing rename). For
// each the board is left as it was before the failing step, or as that step leaves it,
// and every file left under a temporary name is named in TALVORN.ERR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/list/list_front_end.h"
#include "app/list/run_sequence.h"
#include "platform/failure.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::BoardFiles;
using testing::FaultFiles;
using testing::FaultRun;
using testing::NameEndsWith;

constexpr int kConferences = 12;
constexpr int kUsers = 20;
const std::string kWc = "WC30/";
const std::string kWm = "WILDMAIL/";

sample::BoardDescription SmallBoard() {
  sample::BoardDescription layout;
  layout.conferences = kConferences;
  layout.users = kUsers;
  layout.message_dirs = 2;
  layout.seed = 11;
  return layout;
}

// Delete 3, clear 5, tag 8 and 9 and move them in front of 1, process: the order of old
// numbers becomes 0 8 9 1 2 4 5 6 7 10 11, numbered 0 to 10.
std::vector<KeyWord> OperatorKeys() {
  return {kKeyRight, kKeyRight, kKeyRight, 0x2000, kKeyRight, 0x2E00, kKeyRight, kKeyRight, kKeySpace,
          kKeySpace, kKeyHome,  kKeyRight, 0x1700, kKeyF10};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool ScreenShows(const VideoBuffer& screen, const std::string& text) {
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

class SafetyTest : public ::testing::Test {
 public:
  const sample::SampleBoard& board() const { return board_; }
  // The snapshot key of a file given by its DOS name.
  std::string Relative(const std::string& dos_name) const {
    return fs::relative(board_.HostPath(dos_name), dir_.path()).string();
  }

 protected:
  void SetUp() override {
    board_ = sample::MakeSampleBoard(dir_.path(), SmallBoard());
    before_ = Board();
  }

  BoardFiles Board() const {
    BoardFiles files = testing::SnapshotBoard(dir_.path());
    files.erase("TALVORN.ERR");
    return files;
  }
  std::vector<std::string> ErrorLines() const {
    const fs::path path = dir_.path() / "TALVORN.ERR";
    return fs::exists(path) ? Lines(testing::ReadText(path)) : std::vector<std::string>{};
  }
  testing::TempDir dir_;
  sample::SampleBoard board_;
  BoardFiles before_;
};

TEST_F(SafetyTest, MailFileRemovedWhileTheEditorIsOpenStopsAtF10BeforeAnyChange) {
  std::vector<KeyWord> keys = OperatorKeys();
  keys.push_back(kKeyEnter);  // the error window
  FaultRun run(dir_.path(), keys);
  run.console.on_key = [&](KeyWord key) {
    if (key == kKeyF10) fs::remove(board_.HostPath("C:\\WILDMAIL\\WM.CFG"));
  };

  EXPECT_EQ(RunTalvorn(run.state), kExitFatalReport);
  const std::vector<std::string> errors = ErrorLines();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "Error opening: C:\\WILDMAIL\\WM.CFG");
  EXPECT_TRUE(ScreenShows(run.console.last(), "See TALVORN.ERR for error message!"));
  EXPECT_EQ(testing::ChangedFiles(before_, Board()), std::vector<std::string>{kWm + "WM.CFG"});
}

TEST_F(SafetyTest, InputClosedWhileTheEditorWaitsEndsTheRunWithoutProcessing) {
  // A deletion is marked, then the terminal goes.
  FaultRun run(dir_.path(), {kKeyRight, 0x2000});
  run.console.EndInputAfterKeys();

  EXPECT_EQ(RunTalvorn(run.state), 0);
  EXPECT_TRUE(testing::ChangedFiles(before_, Board()).empty());
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(ScriptedConsole::Text(run.console.last(), 1).substr(0, 31), "Thanks for using Talvorn v3.09!");
}

// Nothing changes before the journal is on the disk. Between it and the commit a power
// failure is put back from the journal, so the steps' renames may reach the disk in any
// order; the commit line comes only after every directory they changed was flushed, a
// directory a file was put aside into before the one it left. After the commit each change
// is on the disk before a name it gave up is taken again, another file is opened for
// writing, and the run ends.
TEST_F(SafetyTest, EveryChangeIsOnTheDiskBeforeTheRunCountsAsDone) {
  std::vector<KeyWord> keys = OperatorKeys();
  keys.push_back(kKeyEnter);  // "Process is complete!"
  FaultRun run(dir_.path(), keys);
  run.files.recording = true;
  // Erasing a missing file changes nothing that needs flushing.
  std::vector<bool> erased_existing;
  run.files.before = [&](const FaultFiles::Call& call) {
    if (call.op == FaultFiles::Op::kErase || call.op == FaultFiles::Op::kEraseOrFail) {
      erased_existing.push_back(run.files.FileExists(call.name));
    }
  };
  ASSERT_EQ(RunTalvorn(run.state), 0);

  // Host directory and DOS file name in upper case: how the board's names compare.
  const auto where = [&](const std::string& name) {
    const fs::path path = run.state.run.files.Resolve(name).value_or(fs::path());
    return std::make_pair(path.parent_path(), UpperCaseCp437(path.filename().native()));
  };
  const auto is_journal = [&](const std::string& name) {
    const std::string file = where(name).second;
    return file == "TALVORN.JNA" || file == "TALVORN.JNB";
  };
  const std::vector<FaultFiles::Call>& calls = run.files.calls;
  // The journal takes its name once it is whole; the commit is its last line.
  size_t begun = calls.size();
  size_t committed = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == FaultFiles::Op::kRename && is_journal(calls[i].to) && begun == calls.size()) begun = i;
    if (calls[i].op == FaultFiles::Op::kAppendText && is_journal(calls[i].name)) committed = i;
  }
  ASSERT_LT(begun, committed);
  ASSERT_LT(committed, calls.size());
  // The journal's name is on the disk before the first change.
  ASSERT_LT(begun + 1, calls.size());
  EXPECT_EQ(calls[begun + 1].op, FaultFiles::Op::kSyncDirectory);
  EXPECT_EQ(where(calls[begun + 1].name).first, where(calls[begun].to).first);

  std::set<fs::path> unflushed;
  std::set<std::pair<fs::path, std::string>> given_up;  // since their directory's last flush
  // Files put aside: the directory they left, and the one they went to, not yet flushed.
  std::vector<std::pair<fs::path, fs::path>> moved_unflushed;
  size_t renames = 0;
  size_t erasures = 0;
  size_t moved_aside = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const FaultFiles::Call& call = calls[i];
    const bool in_the_run = i > begun && i < committed;
    switch (call.op) {
      case FaultFiles::Op::kRename: {
        EXPECT_FALSE(i < begun) << call.name << " changed before the journal";
        ++renames;
        // Erased files are moved aside.
        if (testing::IsRunBookkeeping(where(call.to).first)) ++moved_aside;
        if (!in_the_run) {
          EXPECT_FALSE(given_up.contains(where(call.to))) << call.to << " taken before its old file's change was flushed";
        }
        given_up.insert(where(call.name));
        unflushed.insert(where(call.name).first);
        unflushed.insert(where(call.to).first);
        if (where(call.name).first != where(call.to).first) {
          moved_unflushed.emplace_back(where(call.name).first, where(call.to).first);
        }
        break;
      }
      case FaultFiles::Op::kErase:
      case FaultFiles::Op::kEraseOrFail:
        if (!erased_existing.at(erasures++)) break;
        given_up.insert(where(call.name));
        unflushed.insert(where(call.name).first);
        break;
      case FaultFiles::Op::kSyncDirectory: {
        const fs::path directory = where(call.name).first;
        unflushed.erase(directory);
        std::erase_if(given_up, [&](const auto& name) { return name.first == directory; });
        for (const auto& [left, went_to] : moved_unflushed) {
          EXPECT_FALSE(left == directory && unflushed.contains(went_to))
              << directory.string() << " flushed before " << went_to.string() << ", where a file of it went";
        }
        std::erase_if(moved_unflushed, [&](const auto& move) { return !unflushed.contains(move.first) && !unflushed.contains(move.second); });
        break;
      }
      case FaultFiles::Op::kOpenRecords:
      case FaultFiles::Op::kCreateRecords:
      case FaultFiles::Op::kCreateText:
      case FaultFiles::Op::kAppendText:
        if (!in_the_run) {
          EXPECT_TRUE(unflushed.empty()) << call.name << " written while " << unflushed.begin()->string()
                                         << " was not flushed";
        }
        break;
      case FaultFiles::Op::kOpenText:
        break;
    }
  }
  EXPECT_TRUE(unflushed.empty());
  EXPECT_GT(renames, 20u);
  EXPECT_GT(moved_aside, 5u);
}

// What a test sees of a fault: the run, the board before it, and the board after.
struct FaultContext {
  const sample::SampleBoard& board;
  FaultRun& run;
  std::optional<testing::FileSizeLimit> disk_full;
  int faults = 0;
  fs::path Host(const std::string& dos_name) const { return board.HostPath(dos_name); }
};

struct FaultCase {
  const char* name;
  const char* what;
  // Called before every file operation once processing has begun.
  std::function<void(FaultContext&, const FaultFiles::Call&)> inject;
  int exit_code;
  bool failure_box;    // the exit handler's box; otherwise the fatal report's window, with
  const char* report;  // this line in TALVORN.ERR
  // What the other program did to the board, which the run leaves as it found it.
  std::vector<std::string> changed_by_others = {};
  // False where the disk is too full for TALVORN.ERR as well.
  bool error_file_written = true;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

[[noreturn]] void FailRename(const FaultFiles::Call& call) {
  ThrowSystemFailure(EIO, FailureSite::kRename, call.name + " -> " + call.to);
}

class FaultTest : public SafetyTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, BoardIsLeftWholeAndTheFailureIsShown) {
  const FaultCase& fault = GetParam();
  std::vector<KeyWord> keys = OperatorKeys();
  keys.push_back(kKeyEnter);  // the failure box, or the error window
  FaultRun run(dir_.path(), keys);
  FaultContext context{board_, run, std::nullopt};
  bool processing = false;
  run.files.before = [&](const FaultFiles::Call& call) {
    // The check before processing only reads; the first name created is the first step's.
    if (call.op == FaultFiles::Op::kCreateRecords) processing = true;
    if (processing) fault.inject(context, call);
  };

  const int exit_code = RunTalvorn(run.state);
  context.disk_full.reset();
  run.files.before = nullptr;
  EXPECT_EQ(exit_code, fault.failure_box ? kExitUnexpectedFailure : fault.exit_code);
  if (fault.failure_box) {
    EXPECT_TRUE(ScreenShows(run.console.last(), "Please write this down and report"));
    EXPECT_TRUE(ScreenShows(run.console.last(), "     Code = " + std::to_string(fault.exit_code) + " "));
    // What failed, on which file, and why: in TALVORN.ERR before the put-back, and
    // said again once the screen is given back.
    const std::vector<std::string> lines = ErrorLines();
    const bool named = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Unexpected failure: Cannot ");
    });
    EXPECT_TRUE(named || !fault.error_file_written) << ::testing::PrintToString(lines);
    EXPECT_TRUE(run.state.message_after_screen.starts_with("talvorn: Cannot ")) << run.state.message_after_screen;
  } else {
    EXPECT_TRUE(ScreenShows(run.console.last(), "See TALVORN.ERR for error message!"));
    ASSERT_FALSE(ErrorLines().empty());
    EXPECT_NE(std::find(ErrorLines().begin(), ErrorLines().end(), fault.report), ErrorLines().end());
  }
  // Whatever stopped the run, the board is as it was before it, and everyone is told.
  EXPECT_EQ(testing::ChangedFiles(before_, Board()), fault.changed_by_others) << ::testing::PrintToString(ErrorLines());
  EXPECT_TRUE(ScreenShows(run.console.last(), "The board was put back."));
  if (!fault.error_file_written) return;
  ASSERT_FALSE(ErrorLines().empty());
  EXPECT_EQ(ErrorLines().back(), "The run did not complete; the board was put back as it was before it.");
  EXPECT_TRUE(run.state.message_after_screen.ends_with(ErrorLines().back())) << run.state.message_after_screen;
}

const std::vector<FaultCase>& FaultCases() {
  using C = FaultContext&;
  using Call = const FaultFiles::Call&;
  static const std::vector<FaultCase> cases = {
      {"DiskFullWritingConfDesc", "disk full while the new CONFDESC.DAT is written",
       [](C c, Call call) {
         if (call.op == FaultFiles::Op::kCreateRecords && NameEndsWith(call.name, "CONFDESC.$$$")) {
           c.disk_full.emplace(1000);
         }
       },
       EFBIG, true, nullptr},
      {"DiskFullRebuildingAllUsers", "disk full while ALLUSERS.DAT is rebuilt, after four steps are done",
       [](C c, Call call) {
         if (call.op == FaultFiles::Op::kCreateRecords && NameEndsWith(call.name, "ALLUSERS.$$$")) {
           c.disk_full.emplace(4096);
         }
       },
       EFBIG, true, nullptr},
      {"DiskFullRewritingWmCfg", "disk full while WM.CFG is rewritten, after the message base is done",
       [](C c, Call call) {
         if (call.op == FaultFiles::Op::kCreateText && NameEndsWith(call.name, "wm.$$$")) c.disk_full.emplace(16);
       },
       EFBIG, true, nullptr, {}, false},
      // Someone else's file at a name the run gives: the run stops rather than replace it.
      {"ReadOnlyBackupAppears", "a read-only backup appears after the check",
       [](C c, Call call) {
         if (call.op == FaultFiles::Op::kCreateRecords && NameEndsWith(call.name, "CONFDESC.$$$")) {
           testing::WriteText(c.Host("C:\\WC30\\CONFDESC.BKZ"), "someone else's");
           fs::permissions(c.Host("C:\\WC30\\CONFDESC.BKZ"), fs::perms::all, fs::perm_options::remove);
         }
       },
       EEXIST, true, nullptr, {kWc + "CONFDESC.BKZ"}},
      {"WmCfgRemovedBeforeItsStep", "WM.CFG removed between the check and its step",
       [](C c, Call call) {
         if (call.op == FaultFiles::Op::kOpenText && NameEndsWith(call.name, "AREAS.BBS")) {
           fs::remove(c.Host("C:\\WILDMAIL\\WM.CFG"));
         }
       },
       kExitFatalReport, false, "Error opening: C:\\WILDMAIL\\WM.CFG", {kWm + "WM.CFG"}},
      {"SecondMoveOfReplaceFails", "the new CONFDESC.DAT cannot take its name after the old one became the backup",
       [](C, Call call) {
         if (call.op == FaultFiles::Op::kRename && NameEndsWith(call.name, "CONFDESC.$$$")) FailRename(call);
       },
       EIO, true, nullptr},
      {"MessageRenameFails", "a rename fails between the message base's two passes",
       [](C c, Call call) {
         // Once: putting the board back renames such names too.
         if (call.op == FaultFiles::Op::kRename && NameEndsWith(call.name, ".$AT") && c.faults++ == 0) {
           FailRename(call);
         }
       },
       EIO, true, nullptr},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace talvorn
