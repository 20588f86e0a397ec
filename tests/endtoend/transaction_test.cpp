// A run as one unit: killed at every file operation of a whole run (the process ends
// there, nothing cleaned up), and at some of them with a power failure as well (the
// directory changes not yet flushed lost, and the data written to files but not flushed
// lost too or not), then copied to a new directory (new inodes, as a restore from a
// backup or another mount gives), the next start leaves the board as it was before the
// run, or, once the run had committed, as the completed run left it. And --undo after a
// completed run puts back every byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/check/board_check.h"
#include "app/exit_codes.h"
#include "run/journal/recovery.h"
#include "app/list/run_sequence.h"
#include "app/undo/undo_command.h"
#include "platform/content_hash.h"
#include "platform/failure.h"
#include "sample_board.h"
#include "support/crash_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::BoardFiles;
using testing::FaultFiles;
using testing::FaultRun;

const std::string kWildcat = "C:\\WC30\\";

sample::BoardDescription Board() { return testing::CrashBoard(); }
using testing::Committed;
using testing::PlantLeftovers;

// Delete 3, clear 5, tag 8 and 9 and move them in front of 1, process.
std::vector<KeyWord> Edits() {
  return {kKeyRight, kKeyRight, kKeyRight, 0x2000, kKeyRight, 0x2E00, kKeyRight, kKeyRight, kKeySpace,
          kKeySpace, kKeyHome,  kKeyRight, 0x1700, kKeyF10,   kKeyEnter};
}

BoardFiles Snapshot(const fs::path& root) { return testing::SnapshotBoardOnly(root); }

// What is lost when the process ends.
enum class Loss {
  kNothing,  // killed: the kernel writes out everything
  kNames,    // a power failure after the kernel wrote the files' data back
  kNamesAndData,
};
// How a process cut short with data lost ends.
constexpr int kLostData = 2;

// A whole run that counts its file operations from F10 on; at operation `crash_at` the
// process ends (a power failure also may come once the last is done). With a power
// failure, renames and creations whose directory was not flushed since are undone first,
// as the failure would lose them, and with kNamesAndData every file written since its
// last flush is put back as it was then (the process then ends with kLostData when there
// was any).
// With `fail_at`, that operation fails instead (the run is put back in-process); `seen`
// keeps every operation counted.
int RunUntil(const fs::path& root, long crash_at, Loss loss, long fail_at = -1,
             std::vector<FaultFiles::Call>* seen = nullptr, const std::vector<KeyWord>& keys = Edits()) {
  FaultRun run(root, keys);
  run.files.power_cut.watching = loss == Loss::kNamesAndData;
  long count = 0;
  bool processing = false;
  struct Change {
    FaultFiles::Call call;
    fs::path from, to, directory_from, directory_to;
  };
  std::vector<Change> unflushed;
  run.console.on_key = [&](KeyWord key) {
    if (key == kKeyF10) processing = true;
  };
  const auto host = [&](const std::string& name) { return run.state.run.files.Resolve(name).value_or(fs::path()); };
  const auto end = [&] {
    const bool lost_data = run.files.power_cut.unflushed() > 0;
    // Data first: a file renamed since goes back to its old name with its old content.
    if (loss == Loss::kNamesAndData) run.files.power_cut.LoseUnflushed();
    if (loss != Loss::kNothing) {
      for (auto it = unflushed.rbegin(); it != unflushed.rend(); ++it) {
        std::error_code ignored;
        if (it->call.op == FaultFiles::Op::kRename) {
          fs::rename(it->to, it->from, ignored);
        } else {
          fs::remove(it->from, ignored);
        }
      }
    }
    ::_exit(lost_data ? kLostData : 0);
  };
  run.files.before = [&](const FaultFiles::Call& call) {
    if (!processing) return;
    if (seen) seen->push_back(call);
    const long index = count++;
    if (index == fail_at) ThrowSystemFailure(EIO, FailureSite::kOther, call.name);
    if (index == crash_at) end();
    switch (call.op) {
      case FaultFiles::Op::kRename: {
        // Seen before it happens: where it leads is known now.
        const fs::path from = host(call.name);
        fs::path to = host(call.to);
        unflushed.push_back({call, from, to, from.parent_path(), to.parent_path()});
        break;
      }
      case FaultFiles::Op::kCreateRecords:
      case FaultFiles::Op::kCreateText: {
        const fs::path from = host(call.name);
        unflushed.push_back({call, from, {}, from.parent_path(), from.parent_path()});
        break;
      }
      case FaultFiles::Op::kSyncDirectory: {
        const fs::path directory = host(call.name).parent_path();
        std::erase_if(unflushed, [&](const Change& change) {
          return change.directory_from == directory && change.directory_to == directory;
        });
        for (Change& change : unflushed) {
          if (change.directory_from == directory) change.directory_from.clear();
          if (change.directory_to == directory) change.directory_to.clear();
        }
        std::erase_if(unflushed, [](const Change& change) {
          return change.directory_from.empty() && change.directory_to.empty();
        });
        break;
      }
      default:
        break;
    }
  };
  RunTalvorn(run.state);
  // The power fails once the program is done: what it left unflushed goes.
  if (crash_at == count && loss != Loss::kNothing) end();
  return static_cast<int>(count);
}

// A whole run in a child process, cut short at operation `crash_at` as RunUntil does;
// the child's wait status, or -1 when it could not be run.
int RunCutShort(const fs::path& root, long crash_at, Loss loss, long fail_at = -1,
                   std::vector<FaultFiles::Call>* seen = nullptr, const std::vector<KeyWord>& keys = Edits()) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    RunUntil(root, crash_at, loss, fail_at, seen, keys);
    ::_exit(1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

// A copy of a whole board in a new directory: with `keep_times`, as `cp -a` makes it;
// without, as a plain copy does (every file written now).
void CopyBoard(const fs::path& from, const fs::path& to, bool keep_times) {
  if (keep_times) {
    const std::string command = "cp -a '" + from.string() + "/.' '" + to.string() + "/'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  } else {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

// The next start's first act on the board under `root`, before the board is read; none
// (a failure added) when it threw. `status` gets what --check says of it beforehand.
std::optional<StartRecovery> StartOn(const fs::path& root, JournalStatus* status = nullptr) {
  FaultRun run(root);
  run.state.run.files.SetBoard(kWildcat, {});
  if (status) *status = InspectJournals(run.state.run.files, kWildcat);
  try {
    return FinishUnfinishedJournals(run.state.run.files, kWildcat);
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "putting back failed: " << failure.what();
    return std::nullopt;
  }
}

void NextStart(const fs::path& root) {
  const std::optional<StartRecovery> started = StartOn(root);
  if (!started) return;
  const StartRecovery& recovery = *started;
  EXPECT_TRUE(recovery.untrusted.empty());
  EXPECT_EQ(recovery.blocked, std::vector<std::string>{});
  if (recovery.restoration) {
    EXPECT_EQ(recovery.restoration->left, std::vector<std::string>{});
  }
}

// Four shards of the interruption points, so that each stays within a test's time under
// the sanitizers.
constexpr int kShards = 4;
class EveryInterruption : public ::testing::TestWithParam<int> {};

TEST_P(EveryInterruption, IsPutBackAtTheNextStart) {
  const int shard = GetParam();
  testing::TempDir model;
  PlantLeftovers(sample::MakeSampleBoard(model.path(), Board()));
  const BoardFiles before = Snapshot(model.path());
  std::vector<FaultFiles::Call> calls;
  const int operations = RunUntil(model.path(), -1, Loss::kNothing, -1, &calls);
  const BoardFiles complete = Snapshot(model.path());
  ASSERT_NE(before, complete);
  ASSERT_GT(operations, 50);
  // The commit's line is the journal's last.
  int commit_at = operations;
  for (int i = 0; i < operations; ++i) {
    const FaultFiles::Call& call = calls[static_cast<size_t>(i)];
    if (call.op == FaultFiles::Op::kAppendText && call.name.find("TALVORN.JN") != std::string::npos) commit_at = i;
  }
  ASSERT_LT(commit_at, operations);

  int rolled_back = 0;
  int kept = 0;
  int lost_data = 0;
  for (int crash_at = shard; crash_at <= operations; crash_at += kShards) {
    // Every third point is also a power failure, once after the files' data was written
    // back and once before; from the commit on, every point loses the data (there are
    // few, and all the run said it had done hangs on what was flushed).
    for (const Loss loss : {Loss::kNothing, Loss::kNames, Loss::kNamesAndData}) {
      const bool sampled = crash_at % 3 == 0 || (loss == Loss::kNamesAndData && crash_at >= commit_at);
      if (loss != Loss::kNothing && !sampled) continue;
      SCOPED_TRACE(std::to_string(crash_at) + (loss == Loss::kNothing ? ""
                                               : loss == Loss::kNames ? " with a power failure"
                                               : " with a power failure losing unflushed data"));
      testing::TempDir dir;
      const sample::SampleBoard copy = sample::MakeSampleBoard(dir.path(), Board());
      PlantLeftovers(copy);
      const int status = RunCutShort(dir.path(), crash_at, loss);
      ASSERT_GE(status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == kLostData) ++lost_data;
      const bool committed = Committed(copy.HostPath(kWildcat));
      // The board as a restore from a backup brings it back, or another mount shows it:
      // every file under a new inode, on another device or not, times kept or not.
      testing::TempDir moved;
      CopyBoard(dir.path(), moved.path(), crash_at % 2 == 0);
      NextStart(moved.path());
      const BoardFiles after = Snapshot(moved.path());
      if (committed || WEXITSTATUS(status) == 1) {
        EXPECT_EQ(testing::ChangedFiles(complete, after), std::vector<std::string>{});
        ++kept;
      } else {
        EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
        ++rolled_back;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(rolled_back, 10);
  EXPECT_GT(rolled_back + kept, operations / kShards);
  // The run's new files are flushed before they take a name the board reads; a power
  // failure still takes those not yet renamed.
  EXPECT_GT(lost_data, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryInterruption, ::testing::Range(0, kShards));

// TALVORN.CFG with AREASFILE and TNETFILE lists in place of AREAS and TNET: two area
// files and TNET.CFG.
void UseLists(const sample::SampleBoard& board) {
  std::string config;
  for (const std::string& line : board.config_lines) {
    if (line == "AREAS") {
      config += "AREASFILE C:\\WILDMAIL\\AREAS.LST\r\n";
    } else if (line == "TNET") {
      config += "TNETFILE C:\\WC30\\TNET.LST\r\n";
    } else {
      config += line + "\r\n";
    }
  }
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
  fs::copy_file(board.HostPath("C:\\WILDMAIL\\AREAS.BBS"), board.HostPath("C:\\WILDMAIL\\ECHOES.BBS"));
  testing::WriteText(board.HostPath("C:\\WILDMAIL\\AREAS.LST"), "C:\\WILDMAIL\\AREAS.BBS\r\nC:\\WILDMAIL\\ECHOES.BBS\r\n");
  testing::WriteText(board.HostPath("C:\\WC30\\TNET.LST"), "C:\\WC30\\TNET.CFG\r\n");
}

TEST(Transaction, UndoPutsBackEveryByteAndOnlyOnce) {
  for (const bool lists : {false, true}) {
    SCOPED_TRACE(lists ? "AREASFILE and TNETFILE lists" : "AREAS and TNET");
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
    if (lists) UseLists(board);
    const BoardFiles before = Snapshot(dir.path());
    RunUntil(dir.path(), -1, Loss::kNothing);
    const BoardFiles complete = Snapshot(dir.path());
    ASSERT_NE(before, complete);
    if (lists) {
      ASSERT_NE(complete.at("WILDMAIL/ECHOES.BBS"), before.at("WILDMAIL/ECHOES.BBS"));
      ASSERT_TRUE(complete.contains("WILDMAIL/ECHOES.BKZ"));
    }

    const auto undo = [&](bool yes, bool can_ask, const std::string& answer, std::string* said = nullptr) {
      DosFiles files;
      files.drives().Map('C', dir.path());
      std::istringstream in(answer);
      std::ostringstream out;
      const int code = RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {yes, can_ask});
      if (said) *said = out.str();
      return code;
    };
    // No terminal and no --yes; a "no": nothing changes.
    EXPECT_EQ(undo(false, false, ""), 2);
    EXPECT_EQ(undo(false, true, "n\n"), 1);
    EXPECT_EQ(Snapshot(dir.path()), complete);

    std::string said;
    EXPECT_EQ(undo(false, true, "y\n", &said), 0) << said;
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
    EXPECT_EQ(undo(true, false, "", &said), 1);
    EXPECT_NE(said.find("Nothing to undo"), std::string::npos) << said;
  }
}

TEST(Transaction, ASignalDuringTheUndoWaitsUntilTheBoardIsBack) {
  testing::TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
  const BoardFiles before = Snapshot(dir.path());
  RunUntil(dir.path(), -1, Loss::kNothing);
  FaultFiles files;
  files.drives().Map('C', dir.path());
  bool raised = false;
  files.before = [&](const FaultFiles::Call& call) {
    if (call.op == FaultFiles::Op::kRename && !std::exchange(raised, true)) ::raise(SIGTERM);
  };
  std::istringstream in;
  std::ostringstream out;
  EXPECT_EQ(RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false}), kExitOk) << out.str();
  EXPECT_TRUE(raised);
  EXPECT_NE(out.str().find(std::string(strsignal(SIGTERM)) + " came while the board was put back; the undo completed."),
            std::string::npos)
      << out.str();
  EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
}

TEST(Transaction, UndoIsRefusedOnceTheBoardHasBeenUsed) {
  // A file the run rewrote, changed in place; and a message file under a name that did
  // not exist before the run (its conference had no .CRC), replaced by a new file as a
  // message packer would.
  for (const bool made_by_rename : {false, true}) {
    SCOPED_TRACE(made_by_rename ? "a message file under a name the run made" : "CONFDESC.DAT");
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
    const BoardFiles before = Snapshot(dir.path());
    RunUntil(dir.path(), -1, Loss::kNothing);
    std::string used_name = "WC30/CONFDESC.DAT";
    if (made_by_rename) {
      used_name.clear();
      for (const auto& [name, bytes] : Snapshot(dir.path())) {
        if (!before.contains(name) && name.find("MSG") != std::string::npos) used_name = name;
      }
      ASSERT_FALSE(used_name.empty()) << "the sample board has no conference without a message file";
      const fs::path replacement = dir.path() / "NEW.TMP";
      testing::WriteText(replacement, "new messages");
      fs::rename(replacement, dir.path() / used_name);
    } else {
      std::ofstream(dir.path() / used_name, std::ios::app) << "x";
    }
    const BoardFiles used = Snapshot(dir.path());
    DosFiles files;
    files.drives().Map('C', dir.path());
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false}), 1);
    EXPECT_NE(UpperCaseCp437(out.str()).find(UpperCaseCp437(fs::path(used_name).filename().string())), std::string::npos)
        << out.str();
    // One file changed, named once: a file the run moved is not named again by the name
    // it had before.
    std::istringstream said(out.str());
    int listed = 0;
    for (std::string line; std::getline(said, line);) listed += line.starts_with("  C:\\") ? 1 : 0;
    EXPECT_EQ(listed, 1) << out.str();
    EXPECT_EQ(testing::ChangedFiles(used, Snapshot(dir.path())), std::vector<std::string>{}) << out.str();
  }
}

// An interrupted run that --undo meets is put back as a start puts it back: said line by
// line, kept in TALVORN.LOG, and then there is no completed run to undo.
TEST(Transaction, UndoPutsBackAnInterruptedRunAsAStartDoes) {
  testing::TempDir probe;
  sample::MakeSampleBoard(probe.path(), Board());
  const int operations = RunUntil(probe.path(), -1, Loss::kNothing);
  testing::TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
  const BoardFiles before = Snapshot(dir.path());
  const int status = RunCutShort(dir.path(), operations / 2, Loss::kNothing);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not cut short";
  ASSERT_FALSE(Committed(board.HostPath(kWildcat)));
  ASSERT_NE(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});

  DosFiles files;
  files.drives().Map('C', dir.path());
  std::istringstream in;
  std::ostringstream out;
  EXPECT_EQ(RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false}), kExitProblemsFound);
  const std::string put_back = "An interrupted run was found; the board was put back as it was before it (";
  EXPECT_NE(out.str().find(put_back), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Nothing to undo"), std::string::npos) << out.str();
  const fs::path log = board.program_dir / "TALVORN.LOG";
  ASSERT_TRUE(fs::exists(log));
  EXPECT_NE(testing::ReadText(log).find(put_back), std::string::npos) << testing::ReadText(log);
  EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
}

// A put back the disk refuses is an unexpected failure, said as such, and the board is
// left for the next start to finish.
TEST(Transaction, UndoWhosePutBackFailsSaysWhyWithTheUnexpectedFailureCode) {
  testing::TempDir probe;
  sample::MakeSampleBoard(probe.path(), Board());
  const int operations = RunUntil(probe.path(), -1, Loss::kNothing);
  testing::TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
  const int status = RunCutShort(dir.path(), operations / 2, Loss::kNothing);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not cut short";
  ASSERT_FALSE(Committed(board.HostPath(kWildcat)));

  FaultFiles files;
  files.drives().Map('C', dir.path());
  files.before = [](const FaultFiles::Call& call) {
    if (call.op == FaultFiles::Op::kRename) throw UnexpectedFailure(EIO, 0, 0, "Cannot rename " + call.name);
  };
  std::istringstream in;
  std::ostringstream out;
  EXPECT_EQ(RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false}), kExitUnexpectedFailure);
  EXPECT_NE(out.str().find("Cannot put back an interrupted run: Cannot rename "), std::string::npos) << out.str();
  EXPECT_FALSE(Committed(board.HostPath(kWildcat)));
}

// The index of the first operation after which `name` is missing: its file renamed away
// or erased, and not yet back.
long FirstMomentWithout(const std::vector<FaultFiles::Call>& calls, std::string_view name, long after) {
  for (long i = after + 1; i < static_cast<long>(calls.size()); ++i) {
    const FaultFiles::Call& call = calls[static_cast<size_t>(i)];
    if (!testing::NameEndsWith(call.name, name) || call.name.find("TALVORN.UN") != std::string::npos) continue;
    const bool away = call.op == FaultFiles::Op::kRename;
    const bool erased = call.op == FaultFiles::Op::kErase || call.op == FaultFiles::Op::kEraseOrFail;
    if (away || erased) return i + 1;
  }
  return -1;
}

int UndoUntil(const sample::SampleBoard& board, long crash_at, std::vector<FaultFiles::Call>* seen) {
  FaultFiles files;
  files.drives().Map('C', board.root);
  long count = 0;
  files.before = [&](const FaultFiles::Call& call) {
    if (seen) seen->push_back(call);
    if (count++ == crash_at) ::_exit(0);
  };
  std::istringstream in;
  std::ostringstream out;
  return RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {true, false, false});
}

// Cut short while a name the configuration checks look for was empty (a run, a roll back
// or an undo in the middle of replacing it): the next plain start finishes the job
// before it looks for the board's files.
TEST(Transaction, APlainStartFinishesWhatWasCutShortWhileANameWasEmpty) {
  enum class During { kRun, kRollBack, kUndo };
  struct Moment {
    const char* what;
    const char* name;
    During during;
  };
  const std::vector<Moment> moments = {
      {"a run replacing MAKEWILD.DAT", "\\MAKEWILD.DAT", During::kRun},
      {"a run replacing WM.CFG", "\\WM.CFG", During::kRun},
      {"a run replacing AREAS.BBS", "\\AREAS.BBS", During::kRun},
      {"a run replacing TNET.CFG", "\\TNET.CFG", During::kRun},
      {"a roll back putting MAKEWILD.DAT back", "\\MAKEWILD.DAT", During::kRollBack},
      {"an undo putting MAKEWILD.DAT back", "\\MAKEWILD.DAT", During::kUndo},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    // Where the moment falls, seen on a board like the one cut short.
    testing::TempDir probe_dir;
    const sample::SampleBoard probe = sample::MakeSampleBoard(probe_dir.path(), Board());
    std::vector<FaultFiles::Call> seen;
    long fail_at = -1;
    long crash_at = -1;
    if (moment.during == During::kUndo) {
      RunUntil(probe_dir.path(), -1, Loss::kNothing);
      ASSERT_EQ(UndoUntil(probe, -1, &seen), kExitOk);
      crash_at = FirstMomentWithout(seen, moment.name, -1);
    } else {
      if (moment.during == During::kRollBack) {
        // The run fails once the message base has begun: everything before is put back.
        std::vector<FaultFiles::Call> first;
        RunUntil(probe_dir.path(), -1, Loss::kNothing, -1, &first);
        fs::remove_all(probe_dir.path());
        fs::create_directories(probe_dir.path());
        sample::MakeSampleBoard(probe_dir.path(), Board());
        for (size_t i = 0; i < first.size() && fail_at < 0; ++i) {
          if (first[i].op == FaultFiles::Op::kRename && first[i].to.find(".$AT") != std::string::npos) fail_at = static_cast<long>(i);
        }
        ASSERT_GE(fail_at, 0);
      }
      RunUntil(probe_dir.path(), -1, Loss::kNothing, fail_at, &seen);
      crash_at = FirstMomentWithout(seen, moment.name, fail_at);
    }
    ASSERT_GE(crash_at, 0) << "no such moment";

    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), Board());
    const BoardFiles before = Snapshot(dir.path());
    if (moment.during == During::kUndo) RunUntil(dir.path(), -1, Loss::kNothing);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (moment.during == During::kUndo) {
        UndoUntil(board, crash_at, nullptr);
      } else {
        RunUntil(dir.path(), crash_at, Loss::kNothing, fail_at);
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not cut short";
    std::string name = moment.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool missing = true;
    for (const auto& [file, bytes] : Snapshot(dir.path())) missing = missing && !("/" + file).ends_with(name);
    ASSERT_TRUE(missing) << name << " is there: the moment was missed";

    // --check says so, and what will happen, whatever else it cannot read.
    DosFiles check_files;
    std::ostringstream checked;
    CheckBoard(FindOwnFiles(board.program_path, ""), check_files, checked);
    EXPECT_NE(checked.str().find("starting talvorn (or talvorn --undo) finishes it"), std::string::npos)
        << checked.str();

    FaultRun start(dir.path(), {kKeyEsc, kKeyEsc, kKeyEsc});
    // The put-back is reported, so the start ends with 1.
    EXPECT_EQ(RunTalvorn(start.state), kExitProblemsFound);
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
  }
}


// Every file under `root`, Talvorn's own included: where a byte may have gone.
BoardFiles SnapshotEverything(const fs::path& root) {
  BoardFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = sample::ReadBytes(entry.path());
  }
  return files;
}

bool HoldsContent(const BoardFiles& files, const std::vector<uint8_t>& bytes) {
  return std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.second == bytes; });
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What the board's programs do between a crash and the next start.
enum class Use { kLogon, kPost, kNewMessageFile, kAreasLine };

// Makes the change on the board under `root` as it stands; the name changed and its new
// bytes, or nothing when the board offers no place for it.
std::optional<std::pair<std::string, std::vector<uint8_t>>> UseBoard(const fs::path& root, Use use,
                                                                     const BoardFiles& before) {
  const BoardFiles now = testing::SnapshotBoardOnly(root);
  std::string name;
  std::vector<uint8_t> bytes;
  switch (use) {
    case Use::kLogon:
      name = "WC30/ALLUSERS.DAT";
      if (!now.contains(name)) return std::nullopt;
      bytes = now.at(name);
      bytes[bytes.size() / 2] ^= 0x5A;  // a user's record, changed in place
      break;
    case Use::kPost:
      // A message file that holds what the run moved there, or any when none does yet.
      for (const auto& [file, content] : now) {
        if (file.find("MSG") == std::string::npos || !file.ends_with(".DAT")) continue;
        if (name.empty() || (before.contains(file) && before.at(file) != content)) name = file;
      }
      if (name.empty()) return std::nullopt;
      bytes = now.at(name);
      for (const char c : std::string("a new post\r\n")) bytes.push_back(static_cast<uint8_t>(c));
      break;
    case Use::kNewMessageFile:
      for (const auto& [file, content] : before) {
        if (file.find("MSG") != std::string::npos && file.ends_with(".DAT") && !now.contains(file)) name = file;
      }
      if (name.empty()) return std::nullopt;
      bytes = Bytes("a message file made since the crash");
      break;
    case Use::kAreasLine:
      name = "WILDMAIL/AREAS.BBS";
      if (!now.contains(name)) return std::nullopt;
      bytes = now.at(name);
      for (const char c : std::string("NEWAREA 999 NEW.ECHO\r\n")) bytes.push_back(static_cast<uint8_t>(c));
      break;
  }
  std::ofstream(root / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return std::pair{name, bytes};
}

// The next start on a board used since: it either puts the board back exactly, keeping
// what was written since, or changes nothing and names what it found. No byte written
// after the crash is ever lost.
void ExpectNextStartKeeps(const fs::path& root, const std::pair<std::string, std::vector<uint8_t>>& change,
                          const BoardFiles& expected) {
  const BoardFiles used = SnapshotEverything(root);
  // --check says beforehand what the start will find in the way.
  JournalStatus status;
  const std::optional<StartRecovery> started = StartOn(root, &status);
  if (!started) return;
  const StartRecovery& recovery = *started;
  EXPECT_TRUE(recovery.untrusted.empty());
  const BoardFiles after = SnapshotEverything(root);
  EXPECT_TRUE(HoldsContent(after, change.second)) << change.first << ": what was written since is gone";
  EXPECT_EQ(status.blocked, recovery.blocked);
  if (!recovery.blocked.empty()) {
    EXPECT_EQ(testing::ChangedFiles(used, after), std::vector<std::string>{}) << "a refused start changed the board";
    std::string said;
    for (const std::string& line : recovery.blocked) said += line + "\n";
    // The file changed is named.
    EXPECT_NE(UpperCaseCp437(said).find(UpperCaseCp437(fs::path(change.first).filename().string())), std::string::npos)
        << said;
    return;
  }
  // Put back (or nothing to do): the board as expected but for the file used since.
  for (const std::string& name : testing::ChangedFiles(expected, testing::SnapshotBoardOnly(root))) {
    const BoardFiles board = testing::SnapshotBoardOnly(root);
    const auto found = board.find(name);
    EXPECT_TRUE(found != board.end() && found->second == change.second) << name << " differs after the put-back";
  }
}

class UsedAfterTheCrash : public ::testing::TestWithParam<int> {};

TEST_P(UsedAfterTheCrash, TheNextStartLosesNothingWrittenSince) {
  const int shard = GetParam();
  testing::TempDir model;
  sample::MakeSampleBoard(model.path(), Board());
  const BoardFiles before = Snapshot(model.path());
  std::vector<FaultFiles::Call> calls;
  const int operations = RunUntil(model.path(), -1, Loss::kNothing, -1, &calls);
  const BoardFiles complete = Snapshot(model.path());
  int commit_at = operations;
  for (int i = 0; i < operations; ++i) {
    const FaultFiles::Call& call = calls[static_cast<size_t>(i)];
    if (call.op == FaultFiles::Op::kAppendText && call.name.find("TALVORN.JN") != std::string::npos) commit_at = i;
  }
  int refused = 0;
  int put_back = 0;
  for (int crash_at = shard; crash_at <= operations; crash_at += 2) {
    if (crash_at % 3 != 0 && crash_at < commit_at) continue;
    const Use use = static_cast<Use>((crash_at / 2) % 4);
    SCOPED_TRACE("killed at " + std::to_string(crash_at) + ", then use " + std::to_string(static_cast<int>(use)));
    testing::TempDir dir;
    sample::MakeSampleBoard(dir.path(), Board());
    const int status = RunCutShort(dir.path(), crash_at, crash_at % 6 == 0 ? Loss::kNames : Loss::kNothing);
    ASSERT_GE(status, 0);
    const bool committed = Committed(dir.path() / "WC30");
    const auto change = UseBoard(dir.path(), use, before);
    if (!change) continue;
    // Times decide nothing: every file looks written long before the run, or long after.
    const auto when = fs::file_time_type::clock::now() + std::chrono::hours(24 * 3650) * (crash_at % 4 < 2 ? -1 : 1);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file() && !entry.is_symlink()) fs::last_write_time(entry.path(), when);
    }
    ExpectNextStartKeeps(dir.path(), *change, committed || WEXITSTATUS(status) == 1 ? complete : before);
    (fs::exists(dir.path() / "WC30/TALVORN.JNA") || fs::exists(dir.path() / "WC30/TALVORN.JNB")) &&
            !Committed(dir.path() / "WC30")
        ? ++refused
        : ++put_back;
    if (HasFailure()) return;
  }
  EXPECT_GT(put_back, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, UsedAfterTheCrash, ::testing::Range(0, 2));

// A completed run whose journal lost its last bytes looks unfinished; the board is judged
// before anything moves, and a post made since is never lost.
TEST(Transaction, ACompletedRunWithItsLastLineDamagedLosesNothingWrittenSince) {
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "a post made since" : "the board untouched since");
    testing::TempDir dir;
    sample::MakeSampleBoard(dir.path(), Board());
    const BoardFiles before = Snapshot(dir.path());
    RunUntil(dir.path(), -1, Loss::kNothing);
    const BoardFiles complete = Snapshot(dir.path());
    fs::path journal = dir.path() / "WC30/TALVORN.JNA";
    if (!fs::exists(journal)) journal = dir.path() / "WC30/TALVORN.JNB";
    ASSERT_TRUE(fs::exists(journal));
    fs::resize_file(journal, fs::file_size(journal) - 10);
    if (!post) {
      NextStart(dir.path());
      EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
      continue;
    }
    const auto change = UseBoard(dir.path(), Use::kPost, before);
    ASSERT_TRUE(change);
    ExpectNextStartKeeps(dir.path(), *change, complete);
    EXPECT_EQ(Snapshot(dir.path()).at(change->first), change->second);
  }
}


// A fresh sample board in a directory of its own, and a whole run of the usual edits
// on it that knows when processing began; with keys to spare for the windows a failure
// opens.
struct ProcessingRun {
  ProcessingRun() : before(MadeBoard(dir.path())), run(dir.path(), Keys()) {
    run.console.on_key = [this](KeyWord key) {
      if (key == kKeyF10) processing = true;
    };
  }
  static BoardFiles MadeBoard(const fs::path& root) {
    sample::MakeSampleBoard(root, Board());
    return Snapshot(root);
  }
  static std::vector<KeyWord> Keys() {
    std::vector<KeyWord> keys = Edits();
    keys.insert(keys.end(), {kKeyEnter, kKeyEnter, kKeyEnter});
    return keys;
  }
  testing::TempDir dir;
  const BoardFiles before;  // the board as made
  FaultRun run;
  bool processing = false;
};

std::string ErrorFileText(const fs::path& root) {
  const fs::path error_file = root / "TALVORN.ERR";
  return fs::exists(error_file) ? testing::ReadText(error_file) : "";
}

bool OpenAs(int fd, std::string_view name) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 && std::string_view(target, static_cast<size_t>(length)).find(name) != std::string_view::npos;
}

bool IsJournal(int fd) { return OpenAs(fd, "TALVORN.JN"); }

// The commit's own line meets a failure as it is written or as it is flushed: the board
// is in the state the program says, and the next start agrees.
TEST(Transaction, AFailedCommitSaysWhatTheBoardHolds) {
  struct Case {
    bool flush;
    int error;
  };
  for (const Case c : {Case{false, EIO}, Case{false, ENOSPC}, Case{false, EDQUOT}, Case{true, EIO}, Case{true, ENOSPC},
                       Case{true, EDQUOT}}) {
    SCOPED_TRACE(std::string(c.flush ? "flush: " : "write: ") + std::strerror(c.error));
    ProcessingRun processing_run;
    const testing::TempDir& dir = processing_run.dir;
    const BoardFiles& before = processing_run.before;
    FaultRun& run = processing_run.run;
    const bool& processing = processing_run.processing;
    int journal_opens = 0;
    bool armed = false;
    run.files.before = [&](const FaultFiles::Call& call) {
      // The journal is opened for its lines when it begins, and anew for the commit line.
      if (processing && call.op == FaultFiles::Op::kAppendText && call.name.find("TALVORN.JN") != std::string::npos &&
          ++journal_opens == 2) {
        armed = true;
      }
    };
    run.files.power_cut.fail = [&](int fd, testing::PowerCutIo::Call call) {
      if (!armed || (call == testing::PowerCutIo::Call::kSync) != c.flush || call == testing::PowerCutIo::Call::kRead ||
          !IsJournal(fd)) {
        return 0;
      }
      armed = false;
      return c.error;
    };
    const int code = RunTalvorn(run.state);
    const std::string errors = ErrorFileText(dir.path());
    const BoardFiles after = Snapshot(dir.path());
    if (c.flush) {
      // The line reached the journal: the run is complete, and said to be.
      EXPECT_TRUE(Committed(dir.path() / "WC30"));
      EXPECT_NE(after, before);
      EXPECT_NE(errors.find("The run completed, but the disk reported a failure"), std::string::npos) << errors;
      EXPECT_NE(errors.find("talvorn --undo"), std::string::npos) << errors;
      EXPECT_EQ(errors.find("put back as it was"), std::string::npos) << errors;
      EXPECT_EQ(code, kExitNonFatalErrors);
    } else {
      // The line never landed, nor later: the run is put back, and said to be.
      EXPECT_FALSE(Committed(dir.path() / "WC30"));
      EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
      EXPECT_NE(errors.find("The run did not complete; the board was put back"), std::string::npos) << errors;
      EXPECT_NE(errors.find(std::strerror(c.error)), std::string::npos) << errors;
      EXPECT_EQ(code, kExitUnexpectedFailure);
    }
    // A second start finds the board as the first left it, and changes nothing.
    NextStart(dir.path());
    EXPECT_EQ(testing::ChangedFiles(after, Snapshot(dir.path())), std::vector<std::string>{});
  }
}


// Two message files of one size whose first and last 4 KiB agree: only their middles
// tell them apart, and a put-back must never swap them.
TEST(Transaction, LookAlikeMessageFilesAreNeverSwapped) {
  // Conference 3 moves in front of conference 0: the files of 0 to 3 all move.
  const std::vector<KeyWord> keys = {kKeyRight, kKeyRight, kKeyRight, kKeySpace, kKeyHome, 0x1700, kKeyF10, kKeyEnter};
  const auto make_board = [](const fs::path& root) {
    sample::MakeSampleBoard(root, Board());
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name == "MSG000.DAT" || name == "MSG001.DAT" || name == "MSG002.DAT" || name == "MSG003.DAT") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); ++i) {
      std::string bytes(20000, 'h');
      std::fill(bytes.begin() + 8000, bytes.begin() + 12000, static_cast<char>('0' + i));
      testing::WriteText(files[i], bytes);
    }
    return files.size();
  };
  testing::TempDir model;
  ASSERT_GE(make_board(model.path()), 2u) << "the sample board has too few message files";
  const BoardFiles before = Snapshot(model.path());
  const int operations = RunUntil(model.path(), -1, Loss::kNothing, -1, nullptr, keys);
  const BoardFiles complete = Snapshot(model.path());
  ASSERT_NE(before, complete);
  for (int crash_at = 0; crash_at <= operations; ++crash_at) {
    SCOPED_TRACE(crash_at);
    testing::TempDir dir;
    make_board(dir.path());
    const int status = RunCutShort(dir.path(), crash_at, Loss::kNothing, -1, nullptr, keys);
    ASSERT_GE(status, 0);
    const bool committed = Committed(dir.path() / "WC30");
    NextStart(dir.path());
    EXPECT_EQ(testing::ChangedFiles(committed || WEXITSTATUS(status) == 1 ? complete : before, Snapshot(dir.path())),
              std::vector<std::string>{});
    if (HasFailure()) return;
  }
}


// A failure of each kind of operation, as the system gives it, ends the run with the
// operation, the file and the reason said, and the one exit code of an unexpected failure.
TEST(Transaction, EveryFailureIsNamed) {
  using IoCall = testing::PowerCutIo::Call;
  struct Case {
    const char* said;      // "Cannot <this> <file>"
    const char* file;      // a part of the file's name
    IoCall call;           // the file operation that fails, or
    bool removed_by_other; // the file is removed by another program before its rename
    int error;
  };
  const std::vector<Case> cases = {
      {"read", "ALLUSERS.DAT", IoCall::kRead, false, EIO},
      {"write", "CONFDESC.$$$", IoCall::kWrite, false, ENOSPC},
      {"flush", "ALLUSERS.$$$", IoCall::kSync, false, EIO},
      {"rename", "MSG", IoCall::kRead, true, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ProcessingRun processing_run;
    const testing::TempDir& dir = processing_run.dir;
    const BoardFiles& before = processing_run.before;
    FaultRun& run = processing_run.run;
    const bool& processing = processing_run.processing;
    bool done = false;
    std::string removed;
    if (c.removed_by_other) {
      run.files.before = [&](const FaultFiles::Call& call) {
        // Another program removes a message file just before the run renames it.
        if (processing && !done && call.op == FaultFiles::Op::kRename && call.name.find("MSGS") != std::string::npos &&
            call.to.find("TALVORN.UN") == std::string::npos) {
          done = true;
          removed = call.name;
          fs::remove(run.state.run.files.Resolve(call.name).value());
        }
      };
    } else {
      run.files.power_cut.fail = [&](int fd, IoCall call) {
        if (!processing || done || call != c.call || !OpenAs(fd, c.file)) return 0;
        done = true;
        return c.error;
      };
    }
    const int code = RunTalvorn(run.state);
    ASSERT_TRUE(done) << "the failure was never met";
    EXPECT_EQ(code, kExitUnexpectedFailure);
    const std::string errors = ErrorFileText(dir.path());
    const std::string reason = std::strerror(c.error);
    const size_t line = errors.find(std::string("Unexpected failure: Cannot ") + c.said + " ");
    ASSERT_NE(line, std::string::npos) << errors;
    const std::string named = errors.substr(line, errors.find('\n', line) - line);
    EXPECT_NE(named.find(c.file), std::string::npos) << named;
    EXPECT_NE(named.find(": " + reason), std::string::npos) << named;
    EXPECT_TRUE(run.state.message_after_screen.starts_with("talvorn: Cannot " + std::string(c.said)))
        << run.state.message_after_screen;
    bool box = false;
    for (int row = 1; row <= VideoBuffer::kRows; ++row) {
      box = box || run.console.last().RowText(row).find("     Code = " + std::to_string(c.error) + " ") != std::string::npos;
    }
    EXPECT_TRUE(box) << "the box keeps the error's number";
    // What the other program removed stays removed; everything else is as before.
    std::vector<std::string> expected;
    if (!removed.empty()) {
      std::string relative = removed.substr(3);
      std::replace(relative.begin(), relative.end(), '\\', '/');
      expected.push_back(relative);
    }
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), expected) << errors;
  }
}


// Another program writes to an original the run has moved, while the run is under way:
// the commit does not pass over it; the run is put back, that very file with what the
// other program wrote, and the file is named.
TEST(Transaction, AWriteDuringTheRunIsNeverLost) {
  struct Case {
    const char* what;
    const char* when_renamed_to;  // the write comes once the run renames a file to this
    std::string original;         // the original written to, by its name before the run
  };
  const std::vector<Case> cases = {
      {"ALLUSERS.DAT, kept aside as ALLUSERS.BKZ", "ALLUSERS.BKZ", "WC30/ALLUSERS.DAT"},
      {"a message file the run renamed", ".DAT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessingRun processing_run;
    const testing::TempDir& dir = processing_run.dir;
    const BoardFiles& before = processing_run.before;
    FaultRun& run = processing_run.run;
    const bool& processing = processing_run.processing;
    std::optional<std::string> pending;  // the name to write to at the next operation
    std::string original = c.original;
    std::string written_name;
    run.files.before = [&](const FaultFiles::Call& call) {
      if (!processing || !written_name.empty()) return;
      if (pending) {
        const fs::path host = run.state.run.files.Resolve(*pending).value();
        std::ofstream(host, std::ios::binary | std::ios::app) << "written by a node during the run";
        written_name = *pending;
        return;
      }
      if (call.op != FaultFiles::Op::kRename || !testing::NameEndsWith(call.to, c.when_renamed_to)) return;
      if (c.original.empty()) {
        // A message file moved to a new name: what lay at its old name before the run.
        if (call.name.find("MSGS") == std::string::npos || call.name.find("TALVORN") != std::string::npos ||
            !testing::NameEndsWith(call.name, ".$AT")) {
          return;
        }
      }
      pending = call.to;
    };
    const int code = RunTalvorn(run.state);
    ASSERT_FALSE(written_name.empty()) << "the moment never came";
    EXPECT_EQ(code, kExitFatalReport);
    const std::string errors = ErrorFileText(dir.path());
    EXPECT_NE(errors.find("Changed by another program while the run was under way: " + written_name), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("the board was put back"), std::string::npos) << errors;
    // The board as before, but for the one file, which holds what the node wrote.
    const BoardFiles after = Snapshot(dir.path());
    const std::vector<std::string> changed = testing::ChangedFiles(before, after);
    ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed) << errors;
    if (!c.original.empty()) {
      EXPECT_EQ(changed.front(), c.original);
    }
    std::vector<uint8_t> expected = before.at(changed.front());
    const std::string tail = "written by a node during the run";
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(after.at(changed.front()), expected);
    EXPECT_FALSE(Committed(dir.path() / "WC30"));
  }
}


// A step that stops halfway through the run (a file made at its temporary name after the
// check) ends it there: no later step runs, nothing is committed, the report comes
// before the put-back, and the board is as before but for the file that stopped it.
TEST(Transaction, AStepThatStopsMidRunEndsItAndTheBoardGoesBack) {
  ProcessingRun processing_run;
  FaultRun& run = processing_run.run;
  std::string planted;
  bool later_step_ran = false;
  run.files.before = [&](const FaultFiles::Call& call) {
    if (!processing_run.processing) return;
    if (!planted.empty()) {
      // Every later rewrite begins with its temporary file.
      if (testing::NameEndsWith(call.name, ".$$$") && !testing::NameEndsWith(call.name, "AREAS.$$$")) {
        later_step_ran = true;
      }
      return;
    }
    if (call.op != FaultFiles::Op::kCreateText || !testing::NameEndsWith(call.name, "AREAS.$$$")) return;
    planted = call.name;
    std::ofstream(run.state.run.files.Resolve(planted).value(), std::ios::binary) << "made by another program";
  };
  EXPECT_EQ(RunTalvorn(run.state), kExitFatalReport);
  ASSERT_FALSE(planted.empty()) << "the moment never came";
  EXPECT_FALSE(later_step_ran);
  const std::string errors = ErrorFileText(processing_run.dir.path());
  const size_t said = errors.find("Error opening: " + planted);
  ASSERT_NE(said, std::string::npos) << errors;
  EXPECT_NE(errors.find("the board was put back", said), std::string::npos) << errors;
  const BoardFiles after = Snapshot(processing_run.dir.path());
  const std::vector<std::string> changed = testing::ChangedFiles(processing_run.before, after);
  ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed) << errors;
  EXPECT_TRUE(testing::NameEndsWith(changed.front(), "AREAS.$$$")) << changed.front();
  EXPECT_FALSE(Committed(processing_run.dir.path() / "WC30"));
}

// A journal is read only where it lies: a link at its name, even to a real journal of
// an interrupted run, is refused and left alone, and nothing on the board moves.
TEST(Transaction, AJournalThatIsALinkIsNeverObeyed) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), Board());
  const BoardFiles before = Snapshot(dir.path());
  // A run stopped in the message base; its journal moved off the board, a link left.
  std::vector<FaultFiles::Call> calls;
  testing::TempDir probe;
  sample::MakeSampleBoard(probe.path(), Board());
  const int operations = RunUntil(probe.path(), -1, Loss::kNothing, -1, &calls);
  const int status = RunCutShort(dir.path(), operations * 2 / 3, Loss::kNothing);
  ASSERT_GE(status, 0);
  const fs::path journal = dir.path() / "WC30/TALVORN.JNA";
  ASSERT_TRUE(fs::exists(journal));
  testing::TempDir elsewhere;
  fs::rename(journal, elsewhere.path() / "TALVORN.JNA");
  fs::create_symlink(elsewhere.path() / "TALVORN.JNA", journal);
  const BoardFiles cut_short = SnapshotEverything(dir.path());

  FaultRun run(dir.path());
  run.state.run.files.SetBoard(kWildcat, {});
  const StartRecovery recovery = FinishUnfinishedJournals(run.state.run.files, kWildcat);
  ASSERT_EQ(recovery.untrusted.size(), 1u);
  EXPECT_NE(recovery.untrusted.front().why.find("no plain file"), std::string::npos) << recovery.untrusted.front().why;
  EXPECT_FALSE(recovery.restoration);
  EXPECT_EQ(testing::ChangedFiles(cut_short, SnapshotEverything(dir.path())), std::vector<std::string>{});
  EXPECT_NE(before, Snapshot(dir.path()));
}


// The journal of a run as the previous format wrote it: its lines sealed with the older
// hash, originals with a time in place of a full hash, names made without their kind.
std::string AsFormatTwo(const std::string& journal, DosFiles& files) {
  std::istringstream lines(journal);
  std::string line;
  std::getline(lines, line);
  std::string out = "TALVORN JOURNAL 2\r\n";
  uint64_t sum = LegacyHashText("TALVORN JOURNAL 2");
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string content = line.substr(0, line.size() - 18);
    if (content.starts_with("original ")) {
      // "original <size> <partial> <full> <name>\t..." -> "original <size> <legacy> <modified> <name>\t..."
      std::vector<std::string> head;
      std::istringstream fields(content.substr(0, content.find('\t')));
      for (std::string field; fields >> field;) head.push_back(field);
      const std::string rest = content.substr(content.find('\t'));
      const std::optional<DosFiles::FileFingerprint> print = files.FingerprintOf(head[4], true);
      char partial[20];
      std::snprintf(partial, sizeof partial, "%016llx", static_cast<unsigned long long>(print ? print->content : 0));
      content = "original " + head[1] + " " + partial + " 1 " + head[4] + rest;
    } else if (content.starts_with("made ")) {
      content = "made " + content.substr(7);
    }
    sum = LegacyHashText(content, sum);
    char seal[20];
    std::snprintf(seal, sizeof seal, "%016llx", static_cast<unsigned long long>(sum));
    out += content + " ~" + seal + "\r\n";
  }
  return out;
}

TEST(Transaction, AJournalOfTheEarlierFormatIsStillRead) {
  testing::TempDir probe;
  sample::MakeSampleBoard(probe.path(), Board());
  std::vector<FaultFiles::Call> calls;
  RunUntil(probe.path(), -1, Loss::kNothing, -1, &calls);
  // Stopped just before the first step makes its first file.
  long first_step = -1;
  for (size_t i = 0; i < calls.size() && first_step < 0; ++i) {
    const bool creates = calls[i].op == FaultFiles::Op::kCreateRecords || calls[i].op == FaultFiles::Op::kCreateText;
    if (creates && calls[i].name.find("TALVORN") == std::string::npos) first_step = static_cast<long>(i);
  }
  ASSERT_GE(first_step, 0);
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), Board());
  const BoardFiles before = Snapshot(dir.path());
  const int status = RunCutShort(dir.path(), first_step, Loss::kNothing);
  ASSERT_GE(status, 0);
  const fs::path journal = dir.path() / "WC30/TALVORN.JNA";
  ASSERT_TRUE(fs::exists(journal));
  FaultRun run(dir.path());
  run.state.run.files.SetBoard(kWildcat, {});
  testing::WriteText(journal, AsFormatTwo(testing::ReadText(journal), run.state.run.files));
  const StartRecovery recovery = FinishUnfinishedJournals(run.state.run.files, kWildcat);
  EXPECT_EQ(recovery.untrusted.size(), 0u) << (recovery.untrusted.empty() ? "" : recovery.untrusted.front().why);
  EXPECT_EQ(recovery.blocked, std::vector<std::string>{});
  ASSERT_TRUE(recovery.restoration);
  EXPECT_EQ(recovery.restoration->missing, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(testing::ChangedFiles(before, Snapshot(dir.path())), std::vector<std::string>{});
}


// A board copied with every byte kept and every time new (cp -r, tar, a restore): the
// undo knows the run's files by their bytes, and undoes the run on the copy.
TEST(Transaction, UndoWorksOnACopyWithNewTimes) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), Board());
  const BoardFiles before = Snapshot(dir.path());
  RunUntil(dir.path(), -1, Loss::kNothing);
  testing::TempDir copy;
  CopyBoard(dir.path(), copy.path(), false);
  // The copy's configuration leads to the copy.
  const fs::path config = copy.path() / "TALVORN" / "TALVORN.CFG";
  std::string text = testing::ReadText(config);
  for (size_t at; (at = text.find(dir.path().string())) != std::string::npos;) {
    text.replace(at, dir.path().string().size(), copy.path().string());
  }
  testing::WriteText(config, text);
  DosFiles files;
  std::istringstream in;
  std::ostringstream out;
  EXPECT_EQ(RunUndo(FindOwnFiles(copy.path() / "TALVORN" / "talvorn", ""), files, in, out, {true, false}), kExitOk)
      << out.str();
  EXPECT_EQ(testing::ChangedFiles(before, Snapshot(copy.path())), std::vector<std::string>{}) << out.str();
}

}  // namespace
}  // namespace talvorn
