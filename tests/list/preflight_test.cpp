// The check before processing: the plan names what every step will use, and a board on
// which a step would stop is refused before anything changes, with the step's own report.
#include "app/exit_codes.h"
#include "app/list/list_front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsfiles/makewild_update.h"
#include "bbsfiles/seclevel_update.h"
#include "bbsfiles/action_log.h"
#include "mailers/gomail_layout.h"
#include "run/configuration.h"
#include "app/list/run_sequence.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/recording_progress.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::CheckPlan;
using testing::MakePlan;
using testing::PreflightCheck;
using testing::ReadBbsConfiguration;
using testing::ReadConferenceList;
using testing::ReadConfiguration;
using testing::RunStep;
using testing::FaultFiles;
using testing::FaultRun;

constexpr int kConferences = 12;
constexpr int kUsers = 20;  // records after the header

sample::BoardDescription SmallBoard() {
  sample::BoardDescription layout;
  layout.conferences = kConferences;
  layout.users = kUsers;
  layout.message_dirs = 2;
  layout.seed = 7;
  return layout;
}

ConferenceList::iterator Find(ConferenceList& list, int old_number) {
  return std::find_if(list.begin(), list.end(),
                      [&](const ConferenceEntry& entry) { return entry.OldNumber == old_number; });
}

// Delete 3, clear 5, move 8 and 9 in front of 1: new numbers 0 8 9 1 2 4 5 6 7 10 11
// become 0 to 10.
void Edit(ListState& state) {
  ConferenceList& list = state.run.conferences;
  Find(list, 3)->Deleted = true;
  Find(list, 5)->Cleared = true;
  const auto before = Find(list, 1);
  list.splice(before, list, Find(list, 8));
  list.splice(before, list, Find(list, 9));
  state.run.ChangesMade = true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// TALVORN.ERR as the run left it (a missing name is created in upper case).
std::string ErrorFileText(const ListState& state) {
  const std::optional<fs::path> path = state.run.files.Resolve(state.run.error_file);
  return path ? testing::ReadText(*path) : std::string();
}

class PreflightTest : public ::testing::Test {
 protected:
  void SetUp() override { board_ = sample::MakeSampleBoard(dir_.path(), SmallBoard()); }

  // The state as the editor leaves it: configuration, snapshot and list read, edits made.
  void ReadAndEdit(FaultRun& run, const std::function<void(ListState&)>& edit = Edit) {
    ASSERT_TRUE(ReadConfiguration(run.state));
    ReadBbsConfiguration(run.state);
    ReadConferenceList(run.state);
    edit(run.state);
  }

  fs::path Host(const std::string& dos_name) const { return board_.HostPath(dos_name); }

  // Runs the check; the message of the fatal report it made, empty when it passed.
  std::string Preflight(FaultRun& run, const DirectoryProbe& writable = {}) {
    const DirectoryProbe host_probe = [&](const fs::path& directory) {
      return run.state.run.files.HostDirectoryWritable(directory);
    };
    if (CheckPlan(run.state, *MakePlan(run.state), writable ? writable : host_probe)) return "";
    const std::vector<std::string> lines = Lines(ErrorFileText(run.state));
    return lines.empty() ? "(TALVORN.ERR empty)" : lines.back();
  }

  testing::BoardFiles Snapshot() const {
    testing::BoardFiles files = testing::SnapshotBoard(dir_.path());
    files.erase("TALVORN.ERR");
    return files;
  }

  testing::TempDir dir_;
  sample::SampleBoard board_;
};

TEST_F(PreflightTest, PassesAnIntactBoardAndOnlyReads) {
  FaultRun run(dir_.path());
  ReadAndEdit(run);
  const testing::BoardFiles before = Snapshot();
  EXPECT_EQ(Preflight(run), "");
  EXPECT_TRUE(testing::ChangedFiles(before, Snapshot()).empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "TALVORN.ERR"));
}

struct RefusalCase {
  const char* what;
  // Changes the board (or the state) after the editor; `board` gives the names.
  std::function<void(const sample::SampleBoard& board, ListState& state)> spoil;
  // The report; empty: the board passes.
  std::function<std::string(const sample::SampleBoard& board)> expected;
};

// A report that names the same file on every board.
std::function<std::string(const sample::SampleBoard&)> Says(const std::string& report) {
  return [report](const sample::SampleBoard&) { return report; };
}

void Remove(const sample::SampleBoard& board, const std::string& dos_name) { fs::remove(board.HostPath(dos_name)); }
void ReadOnly(const sample::SampleBoard& board, const std::string& dos_name) {
  fs::permissions(board.HostPath(dos_name), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}
void Touch(const sample::SampleBoard& board, const std::string& dos_name) {
  testing::WriteText(board.HostPath(dos_name), "left over\r\n");
}
std::string MessagePath(const sample::SampleBoard& board, int conference) {
  return board.conferences[static_cast<size_t>(conference)].message_path;
}
// The area list the AREASFILE rows use: AREAS.BBS, then a file given in the row.
void UseAreaList(const sample::SampleBoard& board, ListState& state, const std::string& second) {
  testing::WriteText(board.HostPath("C:\\WILDMAIL\\AREAS.LST"),
                     "; echo areas\r\nC:\\WILDMAIL\\AREAS.BBS\r\n\r\n" + second + "\r\n");
  state.run.settings.UpdateAreasBbs = false;
  state.run.settings.UseAreasFile = true;
  state.run.settings.AreasListFile = "C:\\WILDMAIL\\AREAS.LST";
}

// TNET.CFG's update through a TNETFILE list naming TNET.CFG and `second`.
void UseTNetList(const sample::SampleBoard& board, ListState& state, const std::string& second) {
  testing::WriteText(board.HostPath("C:\\WC30\\TNET.LST"), "C:\\WC30\\TNET.CFG\r\n" + second + "\r\n");
  state.run.settings.UseTNet = false;
  state.run.settings.UseTNetFile = true;
  state.run.settings.TNetListFile = "C:\\WC30\\TNET.LST";
}
// A copy of AREAS.BBS under another name, for a list to name.
void AreaFileAt(const sample::SampleBoard& board, const std::string& dos_name) {
  fs::copy_file(board.HostPath("C:\\WILDMAIL\\AREAS.BBS"), board.HostPath(dos_name));
}

const std::string kWc = "C:\\WC30\\";
const std::string kWm = "C:\\WILDMAIL\\";
const std::string kInAreas = " (listed in C:\\WILDMAIL\\AREAS.LST): ";
const std::string kInTNet = " (listed in C:\\WC30\\TNET.LST): ";

std::vector<RefusalCase> RefusalCases() {
  using B = const sample::SampleBoard&;
  using S = ListState&;
  return {
      {"WM.CFG gone", [](B b, S) { Remove(b, kWm + "WM.CFG"); }, Says("Error opening: " + kWm + "WM.CFG")},
      {"AREAS.BBS gone", [](B b, S) { Remove(b, kWm + "AREAS.BBS"); }, Says("Error opening: " + kWm + "AREAS.BBS")},
      {"TNET.CFG gone", [](B b, S) { Remove(b, kWc + "TNET.CFG"); }, Says("Error opening: " + kWc + "TNET.CFG")},
      {"the earlier step's problem comes first",
       [](B b, S) {
         Remove(b, kWm + "WM.CFG");
         Remove(b, kWc + "SECLEVEL.DAT");
       },
       Says("Error opening: " + kWc + "SECLEVEL.DAT")},
      {"NODEINFO.DAT read-only", [](B b, S) { ReadOnly(b, kWc + "NODEINFO.DAT"); },
       Says("Error opening: " + kWc + "NODEINFO.DAT")},
      {"MAKEWILD.DAT read-only", [](B b, S) { ReadOnly(b, kWc + "MAKEWILD.DAT"); },
       Says("Error opening: " + kWc + "MAKEWILD.DAT")},
      {"read-only backup would stop the rename half-way",
       [](B b, S) {
         Touch(b, kWc + "CONFDESC.BKZ");
         ReadOnly(b, kWc + "CONFDESC.BKZ");
       },
       Says("Error opening: " + kWc + "CONFDESC.BKZ")},
      {"a directory under the backup's name",
       [](B b, S) { fs::create_directory(b.HostPath(kWc + "CONFDESC.BKZ")); },
       Says("Error opening: " + kWc + "CONFDESC.BKZ")},
      // A link at a temporary name would have the step write wherever it leads.
      {"a link at a temporary name",
       [](B b, S) { fs::create_symlink(b.HostPath(kWc + "MAKEWILD.DAT"), b.HostPath(kWc + "CONFDESC.$$$")); },
       Says("Error opening: " + kWc + "CONFDESC.$$$")},
      {"a link leading nowhere at a temporary name",
       [](B b, S) { fs::create_symlink(b.HostPath(kWc + "MADE"), b.HostPath(kWc + "TNET.$$$")); },
       Says("Error opening: " + kWc + "TNET.$$$")},
      {"a link at WM.CFG's temporary name",
       [](B b, S) { fs::create_symlink(b.HostPath(kWc + "SECLEVEL.DAT"), b.HostPath(kWm + "WM.$$$")); },
       Says("Error opening: " + kWm + "WM.$$$")},
      {"a link leading nowhere at a backup name",
       [](B b, S) { fs::create_symlink(b.HostPath(kWc + "MADE"), b.HostPath(kWc + "CONFDESC.BKZ")); },
       Says("Error opening: " + kWc + "CONFDESC.BKZ")},
      // Taken aside by the run's first step, as the board's own, rather than refused.
      {"a writable leftover temporary file", [](B b, S) { Touch(b, kWm + "AREAS.$$$"); }, Says("")},
      // An empty MessagePath names no directory: no message files to rename or erase.
      {"empty message paths of a deleted and a moved conference",
       [](B, S s) {
         Find(s.run.conferences, 3)->MessagePath.clear();
         Find(s.run.conferences, 8)->MessagePath.clear();
       },
       Says("")},
      {"read-only leftover temporary file",
       [](B b, S) {
         Touch(b, kWc + "CONFDESC.$$$");
         ReadOnly(b, kWc + "CONFDESC.$$$");
       },
       Says("Error opening: " + kWc + "CONFDESC.$$$")},
      {"read-only ALLUSERS.BKZ when users are rebuilt",
       [](B b, S) {
         Touch(b, kWc + "ALLUSERS.BKZ");
         ReadOnly(b, kWc + "ALLUSERS.BKZ");
       },
       Says("Error opening: " + kWc + "ALLUSERS.BKZ")},
      {"read-only ALLUSERS.BKZ is no concern when users are rewritten in place",
       [](B b, S s) {
         Touch(b, kWc + "ALLUSERS.BKZ");
         ReadOnly(b, kWc + "ALLUSERS.BKZ");
         for (ConferenceEntry& entry : s.run.conferences) entry.Deleted = false;
       },
       Says("")},
      {"read-only AREAS.BBS opens but cannot become the backup", [](B b, S) { ReadOnly(b, kWm + "AREAS.BBS"); },
       Says("Error opening: " + kWm + "AREAS.BBS")},
      {"read-only WM.CFG backup",
       [](B b, S) {
         Touch(b, kWm + "WM.BKZ");
         ReadOnly(b, kWm + "WM.BKZ");
       },
       Says("Error opening: " + kWm + "wm.bkz")},
      {"read-only message file of a deleted conference",
       [](B b, S) { ReadOnly(b, MessagePath(b, 3) + "MSG003.DIA"); },
       [](B b) { return "Error opening: " + MessagePath(b, 3) + "msg003.dia"; }},
      {"read-only message file of a moved conference",
       [](B b, S) { ReadOnly(b, MessagePath(b, 8) + "ORIGIN.008"); },
       [](B b) { return "Error opening: " + MessagePath(b, 8) + "origin.008"; }},
      {"read-only leftover under a moved conference's temporary name",
       [](B b, S) {
         Touch(b, MessagePath(b, 8) + "MSG001.$X");
         ReadOnly(b, MessagePath(b, 8) + "MSG001.$X");
       },
       [](B b) { return "Error opening: " + MessagePath(b, 8) + "MSG001.$X"; }},
      {"message files of a conference that keeps its number are not touched",
       [](B b, S) { ReadOnly(b, MessagePath(b, 0) + "MSG000.DAT"); }, Says("")},
      {"message path on a drive that is not mapped",
       [](B, S s) { Find(s.run.conferences, 8)->MessagePath = "D:\\MSGS\\"; }, Says("Error opening: D:\\MSGS\\")},
      {"message path that does not exist",
       [](B, S s) { Find(s.run.conferences, 2)->MessagePath = kWc + "GONE\\"; }, Says("Error opening: " + kWc + "GONE\\")},
      {"a bad message path of a conference that stays put is not touched",
       [](B, S s) { Find(s.run.conferences, 0)->MessagePath = "D:\\MSGS\\"; }, Says("")},
      {"TOMCAT.CFG absent is no error", [](B b, S) { Remove(b, kWc + "TOMCAT.CFG"); }, Says("")},
      {"read-only TOMCAT.CFG", [](B b, S) { ReadOnly(b, kWc + "TOMCAT.CFG"); },
       Says("Error opening: " + kWc + "TOMCAT.CFG")},
      {"GOMAIL.DAT gone", [](B b, S s) {
         s.run.settings.UseGoMail = true;
         s.run.settings.GoMailDir = "C:\\GOMAIL\\";
         Remove(b, "C:\\GOMAIL\\GOMAIL.DAT");
       },
       Says("Error opening: C:\\GOMAIL\\GOMAIL.DAT")},
      {"read-only TALVORN.LOG", [](B b, S s) {
         testing::WriteText(b.program_dir / "TALVORN.LOG", "an earlier run\r\n");
         fs::permissions(b.program_dir / "TALVORN.LOG", fs::perms::owner_write, fs::perm_options::remove);
         (void)s;
       },
       [](B b) { return "Error opening: " + (b.program_dir / "TALVORN.LOG").string(); }},
      {"a listed area file that is gone after a blank line",
       [](B b, S s) { UseAreaList(b, s, "C:\\WILDMAIL\\MORE.BBS"); }, Says("Error opening: C:\\WILDMAIL\\MORE.BBS")},
      {"a listed area file without extension, read-only temporary name",
       [](B b, S s) {
         fs::copy_file(b.HostPath(kWm + "AREAS.BBS"), b.HostPath(kWm + "ECHO"));
         Touch(b, kWm + "ECHO.$$$");
         ReadOnly(b, kWm + "ECHO.$$$");
         UseAreaList(b, s, "c:\\wildmail\\echo");
       },
       Says("Error opening: c:\\wildmail\\echo.$$$")},
      // A list may only name files that are its own to rewrite, whatever the spelling.
      {"a listed file that is CONFDESC.DAT, in small letters",
       [](B b, S s) { UseAreaList(b, s, "c:\\wc30\\confdesc.dat"); },
       Says("Cannot update c:\\wc30\\confdesc.dat" + kInAreas + "it is " + kWc +
            "CONFDESC.DAT, which the run also uses")},
      {"a listed link to MAKEWILD.DAT",
       [](B b, S s) {
         fs::create_symlink(b.HostPath(kWc + "MAKEWILD.DAT"), b.HostPath(kWm + "MAKE.BBS"));
         UseAreaList(b, s, kWm + "MAKE.BBS");
       },
       Says("Cannot update " + kWm + "MAKE.BBS" + kInAreas + "it is " + kWc + "MAKEWILD.DAT, which the run also uses")},
      {"a listed hard link to SECLEVEL.DAT",
       [](B b, S s) {
         fs::create_hard_link(b.HostPath(kWc + "SECLEVEL.DAT"), b.HostPath(kWm + "LEVELS.BBS"));
         UseAreaList(b, s, kWm + "LEVELS.BBS");
       },
       Says("Cannot update " + kWm + "LEVELS.BBS" + kInAreas + "it is " + kWc + "SECLEVEL.DAT, which the run also uses")},
      {"a list naming the other list",
       [](B b, S s) {
         UseTNetList(b, s, "");
         UseAreaList(b, s, kWc + "TNET.LST");
       },
       Says("Cannot update " + kWc + "TNET.LST" + kInAreas + "it is " + kWc + "TNET.LST, which the run also uses")},
      {"a listed TALVORN.CFG", [](B b, S s) { UseAreaList(b, s, "C:\\TALVORN\\TALVORN.CFG"); },
       [](B b) {
         return "Cannot update C:\\TALVORN\\TALVORN.CFG" + kInAreas + "it is " +
                (b.program_dir / "TALVORN.CFG").string() + ", Talvorn's own file";
       }},
      {"a listed name Talvorn keeps for itself", [](B b, S s) { UseAreaList(b, s, kWc + "talvorn.jnl"); },
       [](B b) {
         return "Cannot update " + kWc + "talvorn.jnl" + kInAreas + "it is " + b.HostPath(kWc + "TALVORN.JNL").string() +
                ", a name Talvorn keeps for itself";
       }},
      // Its backup would take the place of CONFDESC.DAT's original.
      {"a listed file whose backup name is CONFDESC.DAT's",
       [](B b, S s) {
         AreaFileAt(b, kWc + "CONFDESC.BBS");
         UseAreaList(b, s, kWc + "CONFDESC.BBS");
       },
       Says("Cannot update " + kWc + "CONFDESC.BBS" + kInAreas + "its backup name " + kWc + "CONFDESC.BKZ is " + kWc +
            "CONFDESC.BKZ, which the run also uses")},
      {"the same file in both lists",
       [](B b, S s) {
         UseAreaList(b, s, "");
         UseTNetList(b, s, "c:/wildmail/areas.bbs");
       },
       Says("Cannot update c:/wildmail/areas.bbs" + kInTNet + "it is " + kWm + "AREAS.BBS, listed in " + kWm +
            "AREAS.LST too")},
      {"files of the two lists sharing a backup name",
       [](B b, S s) {
         AreaFileAt(b, kWm + "ECHO.BBS");
         fs::copy_file(b.HostPath(kWc + "TNET.CFG"), b.HostPath(kWm + "ECHO.CFG"));
         UseAreaList(b, s, kWm + "ECHO.BBS");
         UseTNetList(b, s, kWm + "ECHO.CFG");
       },
       Says("Cannot update " + kWm + "ECHO.CFG" + kInTNet + "its backup name " + kWm + "ECHO.bkz is " + kWm +
            "ECHO.BKZ, the backup name of " + kWm + "ECHO.BBS (listed in " + kWm + "AREAS.LST)")},
      {"lists naming only their own files", [](B b, S s) {
         AreaFileAt(b, kWm + "ECHO.BBS");
         UseAreaList(b, s, kWm + "ECHO.BBS");
         UseTNetList(b, s, "");
       },
       Says("")},
      {"the area list gone", [](B b, S s) {
         UseAreaList(b, s, "");
         Remove(b, kWm + "AREAS.LST");
       },
       Says("Error opening: C:\\WILDMAIL\\AREAS.LST")},
  };
}

TEST_F(PreflightTest, RefusesWhatAStepWouldStopOnBeforeAnythingChanges) {
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), SmallBoard());
    FaultRun run(dir.path(), {kKeyEnter});
    ASSERT_TRUE(ReadConfiguration(run.state));
    ReadBbsConfiguration(run.state);
    ReadConferenceList(run.state);
    Edit(run.state);
    c.spoil(board, run.state);
    testing::BoardFiles before = testing::SnapshotBoard(dir.path());

    std::string reported;
    if (!PreflightCheck(run.state, *MakePlan(run.state))) {
      const std::vector<std::string> lines = Lines(ErrorFileText(run.state));
      reported = lines.empty() ? "(TALVORN.ERR empty)" : lines.back();
      EXPECT_EQ(ScriptedConsole::Text(run.console.last(), 2).substr(0, 34), "See TALVORN.ERR for error message!");
    }
    EXPECT_EQ(reported, c.expected(board));
    testing::BoardFiles after = testing::SnapshotBoard(dir.path());
    before.erase("TALVORN.ERR");
    after.erase("TALVORN.ERR");
    EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
  }
}

TEST_F(PreflightTest, FileShorterThanTheRecordItsStepReadsFailsBeforeAnythingChanges) {
  FaultRun run(dir_.path());
  ReadAndEdit(run);
  run.state.run.settings.UseGoMail = true;
  run.state.run.settings.GoMailDir = "C:\\GOMAIL\\";
  fs::resize_file(Host("C:\\GOMAIL\\GOMAIL.DAT"), 5247);
  const testing::BoardFiles before = Snapshot();
  ListFrontEnd front(run.state, {});
  const std::optional<StageEnd> ended =
      CheckPlan(run.state.run, front, *MakePlan(run.state),
                [&](const fs::path& directory) { return run.state.run.files.HostDirectoryWritable(directory); });
  ASSERT_TRUE(ended.has_value()) << "a GOMAIL.DAT one byte short of its record passed";
  // As the GoMail step would fail reading it, but before the first step.
  EXPECT_EQ(ended->end, RunEnd::kFailed);
  ASSERT_TRUE(ended->failure.has_value());
  EXPECT_EQ(ended->failure->code, kDiskReadError);
  EXPECT_EQ(std::string(ended->failure->what()), "Cannot read C:\\GOMAIL\\GOMAIL.DAT: shorter than its " +
                                                     std::to_string(gomail::kRecordSize) + "-byte record");
  EXPECT_TRUE(testing::ChangedFiles(before, Snapshot()).empty());
}

TEST_F(PreflightTest, DirectoryClosedToUsIsReportedWithTheFirstNameCreatedThere) {
  FaultRun run(dir_.path(), {kKeyEnter});
  ReadAndEdit(run);
  const fs::path wildmail = Host(kWm);
  const auto closed = [&](const fs::path& directory) {
    return fs::weakly_canonical(directory) != fs::weakly_canonical(wildmail);
  };
  // AREAS.BBS is only read; AREAS.$$$ is the first name the directory must take.
  EXPECT_EQ(Preflight(run, closed), "Error opening: " + kWm + "AREAS.$$$");
}

TEST_F(PreflightTest, MessageDirectoryClosedToUsIsReported) {
  FaultRun run(dir_.path(), {kKeyEnter});
  ReadAndEdit(run);
  // Conference 3, deleted, is the first whose files go.
  const std::string path = MessagePath(board_, 3);
  const auto closed = [&](const fs::path& directory) {
    return fs::weakly_canonical(directory) != fs::weakly_canonical(Host(path));
  };
  EXPECT_EQ(Preflight(run, closed), "Error opening: " + path);
}

// The room each rebuilt file needs, worked out from the board: eleven conferences stay.
constexpr int64_t kConfDescRoom = 11 * 600;
constexpr int64_t kAllUsersRoom = (kUsers + 1) * (870 + 4 * 11);

// A file or directory of the board that is a link leading out of every mapped drive is
// refused before the first change, with the host path and the reason in TALVORN.ERR, and
// what lies outside is never touched.
TEST_F(PreflightTest, LinksLeadingOffTheBoardAreRefused) {
  struct Row {
    const char* what;
    std::string dos_name;  // replaced by a link to a copy outside the drives
    bool directory;
  };
  const Row rows[] = {
      {"AREAS.BBS", kWm + "AREAS.BBS", false},
      {"a message directory", MessagePath(board_, 3), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    SetUp();
    testing::TempDir elsewhere;
    std::string dos = row.dos_name;
    if (dos.back() == '\\') dos.pop_back();
    const fs::path host = Host(dos);
    const fs::path outside = elsewhere.path() / "target";
    if (row.directory) {
      fs::copy(host, outside, fs::copy_options::recursive);
      fs::remove_all(host);
    } else {
      fs::copy_file(host, outside);
      fs::remove(host);
    }
    fs::create_symlink(outside, host);
    const testing::BoardFiles outside_before = testing::SnapshotBoard(elsewhere.path());
    FaultRun run(dir_.path(), {kKeyEnter});
    ReadAndEdit(run);
    const std::string reported = Preflight(run);
    EXPECT_TRUE(reported.starts_with("Error opening: " + dos)) << reported;
    const std::string errors = ErrorFileText(run.state);
    EXPECT_NE(errors.find("Not on the board: " + dos), std::string::npos) << errors;
    EXPECT_NE(errors.find(": a link leading outside"), std::string::npos) << errors;
    EXPECT_EQ(testing::ChangedFiles(outside_before, testing::SnapshotBoard(elsewhere.path())),
              std::vector<std::string>{});
  }
}

// Room as the file system counts it: each file in whole blocks, each new name an entry,
// a margin of at least 8 blocks and 4 entries kept aside, and the files bound for one
// file system counted together. CONFDESC.$$$ takes 2 blocks of 4096 bytes, then
// ALLUSERS.$$$ 5; each is one entry.
TEST_F(PreflightTest, FilesBoundForOneFileSystemMustFitInItsBlocksAndEntries) {
  struct Row {
    uint64_t free_blocks;
    std::optional<uint64_t> free_entries;
    std::string expected;
  };
  constexpr uint64_t kMany = uint64_t{1} << 40;
  // MAKEWILD.$$$, NODEINFO.$$$ and SECLEVEL.$$$ (copies written anew, an entry each) come
  // between CONFDESC.$$$ and ALLUSERS.$$$.
  uint64_t copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "MAKEWILD.DAT" || name == "NODEINFO.DAT" || name == "SECLEVEL.DAT") {
      copies += (entry.file_size() + 4095) / 4096;
    }
  }
  const uint64_t before_users = 8 + 2 + copies;  // the margin, CONFDESC.$$$ and the copies
  const Row rows[] = {
      {9, kMany, "Insufficient disk space for: " + kWc + "CONFDESC.$$$"},
      {10, kMany, "Insufficient disk space for: " + kWc + "MAKEWILD.$$$"},
      {before_users + 4, kMany, "Insufficient disk space for: " + kWc + "ALLUSERS.$$$"},
      {kMany, 4, "Insufficient disk space for: " + kWc + "CONFDESC.$$$"},
      {kMany, 5, "Insufficient disk space for: " + kWc + "MAKEWILD.$$$"},
      {kMany, 8, "Insufficient disk space for: " + kWc + "ALLUSERS.$$$"},
      // A file system that sets no limit on entries.
      {kMany, std::nullopt, ""},
  };
  static_assert(kConfDescRoom <= 2 * 4096 && kConfDescRoom > 4096 && kAllUsersRoom > 4 * 4096 &&
                kAllUsersRoom <= 5 * 4096);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.free_blocks);
    FaultRun run(dir_.path(), {kKeyEnter});
    ReadAndEdit(run);
    run.files.space = DosFiles::FileSystemSpace{0, 4096, row.free_blocks, row.free_entries};
    EXPECT_EQ(Preflight(run), row.expected);
    if (!row.expected.empty()) {
      EXPECT_NE(ErrorFileText(run.state).find("blocks of 4096 bytes"), std::string::npos);
    }
    fs::remove(dir_.path() / "TALVORN.ERR");
  }
}

// A file left at a temporary name by an earlier run is never truncated: the plan takes
// it aside before the step that needs the name, and the check lets the run go on.
TEST_F(PreflightTest, LeftoverTemporaryFileIsTakenAsideFirst) {
  FaultRun run(dir_.path(), {kKeyEnter});
  ReadAndEdit(run);
  testing::WriteText(Host(kWc + "CONFDESC.$$$"), std::string(kConfDescRoom, 'x'));
  run.files.free_space = int64_t{1} << 40;
  const std::unique_ptr<const Plan> plan = MakePlan(run.state);
  ASSERT_FALSE(plan->files.empty());
  EXPECT_EQ(plan->files.front().name, kWc + "CONFDESC.$$$");
  EXPECT_EQ(plan->files.front().use, FileUse::kMoveAside);
  EXPECT_EQ(Preflight(run), "");
  EXPECT_EQ(testing::ReadText(Host(kWc + "CONFDESC.$$$")), std::string(kConfDescRoom, 'x'));
}

// Every name processing touches is in the plan, with the use it is put to; every file
// the plan says is created is created.
struct Configuration {
  const char* what;
  std::function<void(const sample::SampleBoard&)> prepare;
  bool deletions = true;  // else conferences are only cleared and moved
};

void PrintTo(const Configuration& c, std::ostream* out) { *out << c.what; }

std::string ConfigurationName(const ::testing::TestParamInfo<Configuration>& info) {
  static const char* const kNames[] = {"Sample", "Lists", "NoDeletions"};
  return kNames[info.index];
}

std::string Normal(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return UpperCaseCp437(name);
}

bool Compatible(FaultFiles::Op op, FileUse use, bool as_target) {
  using Op = FaultFiles::Op;
  switch (op) {
    case Op::kOpenRecords: return use == FileUse::kOpen || use == FileUse::kCreate;
    case Op::kCreateRecords:
    case Op::kCreateText: return use == FileUse::kCreate || use == FileUse::kAppend;
    case Op::kOpenText: return use == FileUse::kRead;
    case Op::kAppendText: return use == FileUse::kAppend;
    case Op::kErase: return use == FileUse::kErase;
    case Op::kEraseOrFail: return use == FileUse::kRenameTo;
    // Erased and replaced files go aside, into the run's undo data.
    case Op::kRename:
      return use == (as_target ? FileUse::kRenameTo : FileUse::kRenameFrom) ||
             (!as_target && (use == FileUse::kErase || use == FileUse::kMoveAside || use == FileUse::kRenameTo));
    case Op::kSyncDirectory: return true;
  }
  return false;
}

std::vector<KeyWord> OperatorKeys(bool deletions) {
  // Delete 3 (or not), clear 5, tag 8 and 9, move them in front of 1, process.
  const KeyWord alt_d = 0x2000;
  std::vector<KeyWord> keys = {kKeyRight, kKeyRight, kKeyRight, alt_d,     kKeyRight, 0x2E00, kKeyRight, kKeyRight,
                               kKeySpace, kKeySpace, kKeyHome,  kKeyRight, 0x1700,    kKeyF10, kKeyEnter};
  if (!deletions) keys.erase(std::find(keys.begin(), keys.end(), alt_d));
  return keys;
}

class PlanCoverageTest : public ::testing::TestWithParam<Configuration> {};

TEST_P(PlanCoverageTest, PlanNamesEverythingProcessingTouches) {
  testing::TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), SmallBoard());
  GetParam().prepare(board);
  FaultRun run(dir.path(), OperatorKeys(GetParam().deletions));
  run.console.on_key = [&](KeyWord key) {
    if (key == kKeyF10) run.files.recording = true;
  };
  // The plan the run itself made and followed (its names live no longer than it does).
  struct Planned {
    std::string name;
    FileUse use;
  };
  std::vector<Planned> plan;
  std::optional<bool> rebuilt;
  std::vector<std::string> unresolved;
  run.state.run.plan_made = [&](const Plan& made) {
    for (const PlannedFile& file : made.files) plan.push_back({std::string(file.name), file.use});
    rebuilt = made.rebuild_user_file();
    // Kept per directory, each the path the name resolves to.
    for (const PlannedFile& file : made.files) {
      if (!made.HostPath(file) || made.HostPath(file) != run.files.Resolve(file.name)) unresolved.emplace_back(file.name);
    }
  };
  ASSERT_EQ(RunTalvorn(run.state), 0);
  ASSERT_TRUE(fs::exists(board.program_dir / "TALVORN.LOG"));  // processing ran to its end
  ASSERT_EQ(rebuilt, GetParam().deletions);
  run.files.recording = false;
  EXPECT_EQ(unresolved, std::vector<std::string>{}) << "planned without the host path they lead to";
  const auto planned = [&](const std::string& name, FaultFiles::Op op, bool as_target) {
    return std::any_of(plan.begin(), plan.end(), [&](const Planned& file) {
      return Normal(file.name) == Normal(name) && Compatible(op, file.use, as_target);
    });
  };
  for (const FaultFiles::Call& call : run.files.calls) {
    if (call.name == run.state.run.error_file || call.op == FaultFiles::Op::kSyncDirectory) continue;
    // The journal and the undo data are the run's own, beside what it touches.
    const auto own = [&](const std::string& dos_name) {
      const std::optional<fs::path> host = run.state.run.files.Resolve(dos_name);
      return host && testing::IsRunBookkeeping(*host);
    };
    if (own(call.name)) continue;
    if (call.op == FaultFiles::Op::kRename && own(call.to)) {
      EXPECT_TRUE(planned(call.name, call.op, false)) << "moved aside unplanned: " << call.name;
      continue;
    }
    EXPECT_TRUE(planned(call.name, call.op, false)) << "not planned: " << call.name << " (op "
                                                    << static_cast<int>(call.op) << ")";
    if (call.op == FaultFiles::Op::kRename) {
      EXPECT_TRUE(planned(call.to, call.op, true)) << "not planned as a rename target: " << call.to;
    }
  }
  for (const Planned& file : plan) {
    if (file.use != FileUse::kCreate && file.use != FileUse::kAppend) continue;
    const bool created = std::any_of(run.files.calls.begin(), run.files.calls.end(), [&](const FaultFiles::Call& c) {
      return Normal(c.name) == Normal(file.name) &&
             (c.op == FaultFiles::Op::kCreateRecords || c.op == FaultFiles::Op::kCreateText ||
              c.op == FaultFiles::Op::kAppendText);
    });
    EXPECT_TRUE(created) << "planned but never created: " << file.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, PlanCoverageTest,
    ::testing::Values(
        Configuration{"sample board: AREAS, WILDMAIL, TNET, LOG, TOMCAT.CFG", [](const sample::SampleBoard&) {}},
        Configuration{"lists and GoMail", [](const sample::SampleBoard& b) {
                        fs::copy_file(b.HostPath(kWm + "AREAS.BBS"), b.HostPath(kWm + "ECHO"));
                        fs::copy_file(b.HostPath(kWc + "TNET.CFG"), b.HostPath(kWc + "NET2.CFG"));
                        // A comment, a blank line, a file named twice, a file without extension.
                        testing::WriteText(b.HostPath(kWm + "AREAS.LST"),
                                           "; echo areas\r\nC:\\WILDMAIL\\AREAS.BBS\r\n\r\n  c:\\wildmail\\echo\r\n"
                                           "C:/WILDMAIL/areas.bbs\r\n");
                        testing::WriteText(b.HostPath(kWc + "TNET.LST"), "C:\\WC30\\TNET.CFG\r\nC:\\WC30\\NET2.CFG\r\n");
                        testing::WriteText(b.program_dir / "TALVORN.CFG",
                                           "DRIVE C: " + b.root.string() +
                                               "\r\nWILDCAT C:\\WC30\r\nWILDMAIL C:\\WILDMAIL\r\nGOMAIL C:\\GOMAIL\r\n"
                                               "AREASFILE C:\\WILDMAIL\\AREAS.LST\r\nTNETFILE C:\\WC30\\TNET.LST\r\n"
                                               "LOG\r\n");
                      }},
        Configuration{"sample board, nothing deleted: the user file in place", [](const sample::SampleBoard&) {},
                      false}),
    ConfigurationName);

TEST_F(PreflightTest, FilesLeftUnderTemporaryNamesAreReported) {
  FaultRun run(dir_.path());
  ReadAndEdit(run);
  // CONFDESC.DAT became the backup and the new file never took its name; conference 8's
  // data file waits under its temporary name; a cut-short AREAS.$$$ lies beside the
  // intact AREAS.BBS.
  fs::rename(Host(kWc + "CONFDESC.DAT"), Host(kWc + "CONFDESC.BKZ"));
  testing::WriteText(Host(kWc + "CONFDESC.$$$"), "new");
  fs::rename(Host(MessagePath(board_, 8) + "MSG008.DAT"), Host(MessagePath(board_, 8) + "MSG001.$AT"));
  testing::WriteText(Host(kWm + "AREAS.$$$"), "cut short");

  ListFrontEnd front(run.state, {});
  ReportFilesLeftUnderTemporaryNames(run.state.run, front, *MakePlan(run.state));
  std::vector<std::string> reports;
  for (const std::string& line : Lines(ErrorFileText(run.state))) {
    if (line.starts_with("Left under")) reports.push_back(line);
  }
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "Left under a temporary name: " + kWc + "CONFDESC.$$$ (for " + kWc + "CONFDESC.DAT)",
                         "Left under a temporary name: " + MessagePath(board_, 8) + "MSG001.$AT (for " +
                             MessagePath(board_, 8) + "MSG001.DAT)",
                     }));
  EXPECT_TRUE(run.state.errors_occurred);
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

// Started as "c:x/talvorn" (a directory named "c:x" under the current one): the file
// the preflight checks, the one the log step writes and the one TALVORN.CFG is read
// beside are one and the same, and none of them is taken for drive C:.
TEST(PlanNames, LogBesideAProgramPathThatLooksLikeADrive) {
  testing::TempDir dir;
  struct CurrentDirectory {
    explicit CurrentDirectory(const fs::path& to) { fs::current_path(to); }
    ~CurrentDirectory() { fs::current_path(previous); }
    fs::path previous = fs::current_path();
  } in_dir(dir.path());
  fs::create_directories(dir.path() / "c:x");
  testing::TempDir board_dir;
  FaultRun run(board_dir.path());
  run.state.run.program_path = "c:x/talvorn";
  run.state.run.settings.LogActions = true;
  run.state.run.conferences.push_back(ConferenceEntry{"One", "C:\\MSGS\\", 0});
  run.state.run.conferences.front().Deleted = true;

  const std::unique_ptr<const Plan> plan = MakePlan(run.state);
  std::vector<const PlannedFile*> log;
  for (const PlannedFile& file : plan->files) {
    if (file.step != nullptr && std::string_view(file.step->Name()) == "WriteActionLog") log.push_back(&file);
  }
  ASSERT_EQ(log.size(), 1u);
  run.files.recording = true;
  RunStep(run.state, *plan, ActionLogStep());

  ASSERT_EQ(run.files.calls.size(), 1u);
  EXPECT_EQ(run.files.calls[0].name, log[0]->name);
  EXPECT_EQ(plan->HostPath(*log[0]), dir.path() / "c:x" / "TALVORN.LOG");
  EXPECT_TRUE(fs::exists(dir.path() / "c:x" / "TALVORN.LOG"));
  EXPECT_FALSE(run.state.errors_occurred);
}

// The same step runs under any progress: a test's recorder hears what the status windows
// would show, and a silent run changes the board in the same way.
TEST(PlanNames, StepsReportThroughTheProgressTheyAreHanded) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), SmallBoard());
  FaultRun run(dir.path());
  ASSERT_TRUE(ReadConfiguration(run.state));
  ReadBbsConfiguration(run.state);
  ReadConferenceList(run.state);
  Edit(run.state);
  const std::unique_ptr<const Plan> plan = MakePlan(run.state);
  testing::RecordingProgress recorder;
  ASSERT_FALSE(MakewildUpdateStep().Run(*plan, run.files, recorder));
  ASSERT_GE(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events.front(), "start:  Updating MAKEWILD.DAT ");
  EXPECT_EQ(recorder.events[1].substr(0, 34), "item: Setting ACTIVE Conferences! ");
  EXPECT_EQ(recorder.events.back(), "end");
  EXPECT_EQ(run.screen.window_depth(), 0);  // nothing was drawn

  SilentProgress silent;
  const testing::BoardFiles before = testing::SnapshotBoard(dir.path());
  ASSERT_FALSE(SecLevelUpdateStep().Run(*plan, run.files, silent));
  EXPECT_EQ(testing::ChangedFiles(before, testing::SnapshotBoard(dir.path())),
            std::vector<std::string>{"WC30/SECLEVEL.DAT"});
}

}  // namespace
}  // namespace talvorn

namespace talvorn {
namespace {

// One copy of Talvorn per board: a second one is refused before it reads the board,
// naming the lock file and the process holding it; a lock its holder left behind (the
// process gone, the file still there) never stands in the way.
TEST(BoardLock, SecondCopyIsRefusedAndALeftLockIsNot) {
  testing::TempDir dir;
  const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), SmallBoard());
  const fs::path lock_file = board.HostPath(kWc + "TALVORN.LCK");
  const testing::BoardFiles before = testing::SnapshotBoard(dir.path());
  {
    FileLock::Result other = FileLock::Take(lock_file);  // another copy, still running
    ASSERT_TRUE(other.lock.has_value());
    FaultRun run(dir.path(), OperatorKeys(true));
    run.console.EndInputAfterKeys();
    EXPECT_EQ(RunTalvorn(run.state), kExitBoardInUse);
    const std::string errors = ErrorFileText(run.state);
    EXPECT_NE(errors.find("Talvorn is already running on this board: " + lock_file.string() +
                          " is held by process " + std::to_string(::getpid())),
              std::string::npos)
        << errors;
    testing::BoardFiles after = testing::SnapshotBoard(dir.path());
    after.erase("TALVORN.ERR");
    EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
  }
  fs::remove(dir.path() / "TALVORN.ERR");
  testing::WriteText(lock_file, "4242\n");  // left by a process that is gone
  FaultRun run(dir.path(), OperatorKeys(true));
  EXPECT_EQ(RunTalvorn(run.state), kExitOk);
  EXPECT_TRUE(fs::exists(board.program_dir / "TALVORN.LOG"));
}

// A file read before the editor and written by another program before F10 stops the run
// before anything changes.
TEST(BoardLock, FileChangedBetweenReadingAndProcessingStopsTheRun) {
  for (const std::string& changed : {kWc + "CONFDESC.DAT", kWc + "MAKEWILD.DAT", kWc + "ALLUSERS.DAT"}) {
    SCOPED_TRACE(changed);
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), SmallBoard());
    FaultRun run(dir.path(), OperatorKeys(true));
    run.console.EndInputAfterKeys();
    testing::BoardFiles before;
    run.console.on_key = [&](KeyWord key) {
      if (key != kKeyF10) return;
      // The BBS writes one byte of the file in place.
      std::vector<uint8_t> bytes = sample::ReadBytes(board.HostPath(changed));
      bytes[40] ^= 0xFF;
      sample::WriteBytes(board.HostPath(changed), bytes);
      before = testing::SnapshotBoard(dir.path());
    };
    EXPECT_EQ(RunTalvorn(run.state), kExitFatalReport);
    EXPECT_NE(ErrorFileText(run.state).find("Changed by another program since it was read: " + changed),
              std::string::npos);
    testing::BoardFiles after = testing::SnapshotBoard(dir.path());
    before.erase("TALVORN.ERR");
    after.erase("TALVORN.ERR");
    EXPECT_EQ(testing::ChangedFiles(before, after), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace talvorn
