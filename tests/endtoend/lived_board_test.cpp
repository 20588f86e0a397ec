// Boards that have lived: files left at a run's names by an earlier run, posts made
// after a run, and things planted where Talvorn keeps its own (aside directories, a
// journal, the lock). A leftover is kept and given back; an undo never destroys what it
// did not make; nothing planted leads a run, a roll back or an undo off the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "app/check/board_check.h"
#include "app/exit_codes.h"
#include "run/journal/undo.h"
#include "app/list/run_sequence.h"
#include "app/undo/undo_command.h"
#include "bbsfiles/bbs_layouts.h"
#include "platform/content_hash.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::BoardFiles;

const std::string kWc = "C:\\WC30\\";
const std::string kWm = "C:\\WILDMAIL\\";
const std::string kMsgs1 = "C:\\WC30\\MSGS1\\";
const std::string kMsgs2 = "C:\\WC30\\MSGS2\\";

sample::BoardDescription Layout() {
  sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 6;
  layout.message_dirs = 2;  // even conferences in MSGS1, odd ones in MSGS2
  layout.message_files = true;
  layout.seed = 5;
  return layout;
}

// Conference 8 (MSGS1) becomes 1, 9 (MSGS2) becomes 2; 3 goes, 5 is emptied.
constexpr const char* kEdits = "delete 3\nclear 5\nmove 8 9 before 1\n";

BoardFiles Snapshot(const fs::path& root) { return testing::SnapshotBoardOnly(root); }

// `--apply`, `--undo` and `--check` in-process on one board.
struct Board {
  Board() : board(sample::MakeSampleBoard(dir.path(), Layout())) {}

  fs::path Host(const std::string& dos_name) const { return board.HostPath(dos_name); }

  int Apply(const std::string& edits, bool dry_run = false, std::string* said = nullptr,
            const std::function<void(testing::FaultFiles&)>& prepare = {}) {
    testing::FaultFiles files;
    BoardRun run(files);
    testing::WireTestRun(run, dir.path());
    if (prepare) prepare(files);
    std::istringstream in(edits);
    std::ostringstream out, err;
    const int code = RunBatch(run, {"-", dry_run, true}, {in, out, err, false});
    if (said) *said = out.str() + err.str();
    return code;
  }

  int Undo(std::string* said = nullptr, bool yes = true, const std::string& answer = "") {
    DosFiles files;
    files.drives().Map('C', dir.path());
    std::istringstream in(answer);
    std::ostringstream out;
    const int code = RunUndo(FindOwnFiles(board.program_path, ""), files, in, out, {yes, !yes, false});
    if (said) *said = out.str();
    return code;
  }

  int Check(std::string* said, const std::function<void(testing::FaultFiles&)>& prepare = {}) {
    testing::FaultFiles files;
    if (prepare) prepare(files);
    std::ostringstream out;
    const int code = CheckBoard(FindOwnFiles(board.program_path, ""), files, out);
    *said = out.str();
    return code;
  }

  // A plain start that quits at the list.
  int Start(std::string* error_file = nullptr) {
    testing::FaultRun run(dir.path(), {kKeyEsc, kKeyEsc, kKeyEsc});
    const int code = RunTalvorn(run.state);
    if (error_file) *error_file = ErrorFile();
    return code;
  }

  // TALVORN.ERR, made in upper case as DOS would.
  std::string ErrorFile() const { return testing::ReadText(dir.path() / "TALVORN.ERR"); }

  testing::TempDir dir;
  sample::SampleBoard board;
};

// Every kind of name a run uses, holding a file left over from an earlier run before
// this one: the run takes it aside and otherwise does exactly what it does without it,
// the preview and --check name it, and --undo gives it back under its own name.
TEST(LivedBoard, LeftoversAreKeptAsideAndGivenBack) {
  Board reference;
  ASSERT_EQ(reference.Apply(kEdits), kExitOk);
  const BoardFiles reference_after = Snapshot(reference.dir.path());

  const std::vector<std::string> names = {
      kWc + "CONFDESC.$$$",  kWc + "MAKEWILD.$$$",  kWc + "NODEINFO.$$$",  kWc + "SECLEVEL.$$$",
      kWc + "ALLUSERS.$$$",  kWm + "WM.$$$",        kWm + "AREAS.$$$",     kWc + "TNET.$$$",
      kWc + "TOMCAT.$$$",    kMsgs1 + "MSG001.$AT", kMsgs1 + "MSG001.$IA", kMsgs1 + "MSG001.$X",
      kMsgs1 + "MSG001.$RC", kMsgs1 + "ORIG$$.001", kMsgs1 + "MSG001.DAT",  // a moved conference's final name
      kWc + "CONFDESC.BKZ",  // a backup: its step takes it aside, no leftover
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Board board;
    testing::WriteText(board.Host(name), "left over by an earlier run\r\n" + name);
    const BoardFiles before = Snapshot(board.dir.path());

    const bool leftover = !name.ends_with(".BKZ");
    std::string preview;
    ASSERT_EQ(board.Apply(kEdits, true, &preview), kExitOk);
    EXPECT_EQ(UpperCaseCp437(preview).find(name + "\n      LEFT OVER FROM AN EARLIER RUN, KEPT ASIDE") !=
                  std::string::npos,
              leftover)
        << preview;
    std::string checked;
    EXPECT_EQ(board.Check(&checked), leftover ? kExitProblemsFound : kExitOk);
    EXPECT_EQ(checked.find(board.Host(name).string()) != std::string::npos, leftover) << checked;

    std::string said;
    ASSERT_EQ(board.Apply(kEdits, false, &said), kExitOk) << said;
    BoardFiles after = Snapshot(board.dir.path());
    EXPECT_EQ(testing::ChangedFiles(reference_after, after), std::vector<std::string>{});

    ASSERT_EQ(board.Undo(&said), kExitOk) << said;
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{}) << said;
  }
}

// --check asks the run's own plan check: whatever stops a run before its first change,
// --check says in the run's words; whatever a run takes aside, --check names.
TEST(LivedBoard, CheckSaysWhatTheRunRefusesOrTakesAside) {
  struct Row {
    const char* name;
    std::function<void(Board&)> change;
    std::function<void(testing::FaultFiles&)> files;  // for the run and the check alike
    bool refused;  // else processed, with `expected` taken aside
    std::string expected;
  };
  const auto area_list = [](Board& board, const std::string& list) {
    const fs::path cfg = board.board.program_dir / "TALVORN.CFG";
    std::string text = testing::ReadText(cfg);
    text.replace(text.find("AREAS\r\n"), 7, "AREASFILE C:\\AREAS.LST\r\n");
    testing::WriteText(cfg, text);
    testing::WriteText(board.dir.path() / "AREAS.LST", list);
  };
  const std::vector<Row> rows = {
      {"a listed file that is one the run rewrites",
       [&](Board& b) { area_list(b, "C:\\WILDMAIL\\AREAS.BBS\r\nC:\\WC30\\TNET.CFG\r\n"); }, {}, true,
       "Cannot update C:\\WC30\\TNET.CFG (listed in C:\\AREAS.LST): it is C:\\WC30\\TNET.CFG, which the run also uses"},
      {"a planted directory at an undo directory's name",
       [](Board& b) { fs::create_directory(b.Host(kMsgs1 + "TALVORN.UNA")); }, {}, true,
       "Not Talvorn's undo directory, in the way of this run: "},
      {"a file the run opens, linked off the board",
       [](Board& b) {
         const fs::path seclevel = b.Host(kWc + "SECLEVEL.DAT");
         fs::rename(seclevel, b.dir.path().parent_path() / (b.dir.path().filename().string() + "-SECLEVEL.DAT"));
         fs::create_symlink(b.dir.path().parent_path() / (b.dir.path().filename().string() + "-SECLEVEL.DAT"), seclevel);
       },
       {}, true, "Error opening: C:\\WC30\\SECLEVEL.DAT"},
      {"a disk short of room", {},
       [](testing::FaultFiles& f) { f.space = DosFiles::FileSystemSpace{0, 4096, 9, uint64_t{1} << 30}; }, true,
       "Insufficient disk space for: "},
      {"a step's temporary name left over", [](Board& b) { testing::WriteText(b.Host(kWc + "NODEINFO.$$$"), "old"); }, {},
       false, kWc + "NODEINFO.$$$"},
      {"a message file's temporary name left over",
       [](Board& b) { testing::WriteText(b.Host(kMsgs2 + "MSG002.$AT"), "old"); }, {}, false, kMsgs2 + "MSG002.$AT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Board board;
    if (row.change) row.change(board);
    std::string checked;
    EXPECT_EQ(board.Check(&checked, row.files), kExitProblemsFound) << checked;

    std::string said;
    if (!row.refused) {
      ASSERT_EQ(board.Apply(kEdits, true, &said, row.files), kExitOk) << said;
      EXPECT_NE(said.find(row.expected), std::string::npos) << said;
    }
    const int code = board.Apply(kEdits, false, &said, row.files);
    if (row.refused) {
      ASSERT_EQ(code, kExitFatalReport) << said;
      // The run's report is the last line of TALVORN.ERR, and --check says it whole.
      std::string report = board.ErrorFile();
      while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
      report = report.substr(report.rfind('\n') + 1);
      EXPECT_NE(report.find(row.expected), std::string::npos) << report;
      EXPECT_NE(checked.find(report), std::string::npos) << checked << "\nthe run said: " << report;
    } else {
      EXPECT_EQ(code, kExitOk) << said;
      EXPECT_NE(checked.find(row.expected), std::string::npos) << checked;
    }
  }
}

// A file that appears at such a name during the run (another program at work) is no
// leftover: the run stops, the board is put back, and the other program's file stays
// where it put it, named.
TEST(LivedBoard, AFileAppearingAtARunsNameStopsItAndTheBoardIsPutBack) {
  Board board;
  const BoardFiles before = Snapshot(board.dir.path());
  // When the first message file takes its temporary name, another appears at the
  // temporary name of the other moved conference.
  const fs::path conference_8 = board.Host(kMsgs1 + "MSG001.$AT");
  const fs::path conference_9 = board.Host(kMsgs2 + "MSG002.$AT");
  std::string said;
  const int code = board.Apply(kEdits, false, &said, [&](testing::FaultFiles& files) {
    files.before = [&, done = false](const testing::FaultFiles::Call& call) mutable {
      if (!done && call.op == testing::FaultFiles::Op::kRename && testing::NameEndsWith(call.to, ".$AT")) {
        const bool eight_first = testing::NameEndsWith(call.to, "MSG001.$AT");
        testing::WriteText(eight_first ? conference_9 : conference_8, "written by another program");
        done = true;
      }
    };
  });
  EXPECT_NE(code, kExitOk) << said;
  EXPECT_NE(said.find("the board was put back"), std::string::npos) << said;
  const BoardFiles after = Snapshot(board.dir.path());
  const std::vector<std::string> changed = testing::ChangedFiles(before, after);
  ASSERT_EQ(changed.size(), 1u) << said;
  const std::string written = "written by another program";
  EXPECT_EQ(after.at(changed.front()), std::vector<uint8_t>(written.begin(), written.end()));
  const std::string error_file = board.ErrorFile();
  EXPECT_NE(error_file.find(fs::path(changed.front()).filename().string() + " (not proved to be the run's: left as found)"),
            std::string::npos)
      << error_file;
}

// An undo never destroys what it did not make: whatever lies where the run left no
// file, or differs from what it left, makes it refuse, naming it and changing nothing.
TEST(LivedBoard, UndoRefusesWhenTheBoardHasBeenUsedSince) {
  struct Case {
    const char* what;
    std::string edits;
    std::string name;  // the file written after the run
    bool append;       // to the file the run left, rather than a new one
  };
  const std::vector<Case> cases = {
      {"a new message file of a cleared conference", "clear 7\n", kMsgs2 + "MSG007.DAT", false},
      {"a new message file at a deleted conference's number", "delete 11\n", kMsgs2 + "MSG011.DAT", false},
      {"a new file at a name the run renamed away from", "move 8 before 1\n", kMsgs1 + "MSG008.DAT", false},
      {"a file the run wrote, changed", "delete 3\n", kWc + "CONFDESC.DAT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    ASSERT_EQ(board.Apply(c.edits), kExitOk);
    ASSERT_EQ(fs::exists(board.Host(c.name)), c.append) << "the case does not fit the board";
    if (c.append) {
      testing::WriteText(board.Host(c.name), testing::ReadText(board.Host(c.name)) + "x");
    } else {
      testing::WriteText(board.Host(c.name), "posted after the run");
    }
    const BoardFiles used = Snapshot(board.dir.path());
    std::string said;
    EXPECT_EQ(board.Undo(&said), kExitProblemsFound);
    EXPECT_NE(UpperCaseCp437(said).find(c.name), std::string::npos) << said;
    EXPECT_NE(said.find("Undo refused"), std::string::npos) << said;
    EXPECT_EQ(testing::ChangedFiles(used, Snapshot(board.dir.path())), std::vector<std::string>{}) << said;
  }
}

// What the undo lists before it asks is what it then does.
TEST(LivedBoard, UndoDoesWhatItListed) {
  Board board;
  const BoardFiles before = Snapshot(board.dir.path());
  ASSERT_EQ(board.Apply(kEdits), kExitOk);
  DosFiles files;
  files.drives().Map('C', board.dir.path());
  files.SetBoard(kWc, {});
  const UndoCheck check = CheckUndo(files, kWc);
  ASSERT_TRUE(check.available);
  EXPECT_EQ(check.blocked, std::vector<std::string>{});
  ASSERT_FALSE(check.restores.empty());
  ASSERT_FALSE(check.removes.empty());
  const UndoResult result = UndoLastRun(files, kWc);
  EXPECT_EQ(result.done.restored, check.restores);
  EXPECT_EQ(result.done.removed, check.removes);
  EXPECT_EQ(result.done.left, std::vector<std::string>{});
  EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{});
}

// Before it asks, the undo says which run it undoes and what it will do in each
// directory (every file with --verbose); once done, TALVORN.LOG says so.
TEST(LivedBoard, UndoSaysWhatItWillDoAndLogsWhatItDid) {
  Board board;
  ASSERT_EQ(board.Apply(kEdits), kExitOk);
  const auto undo = [&](bool verbose, const std::string& answer) {
    std::istringstream in(answer);
    std::ostringstream out;
    DosFiles fresh;
    fresh.drives().Map('C', board.dir.path());
    const int code = RunUndo(FindOwnFiles(board.board.program_path, ""), fresh, in, out, {false, true, verbose});
    return std::make_pair(code, out.str());
  };
  const auto [no, summary] = undo(false, "n\n");
  EXPECT_EQ(no, kExitProblemsFound);
  EXPECT_NE(summary.find("The last run, begun on "), std::string::npos) << summary;
  EXPECT_NE(summary.find("  " + kMsgs2 + ": "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" put back, "), std::string::npos) << summary;
  EXPECT_EQ(summary.find(kWc + "CONFDESC.DAT"), std::string::npos) << "counts, not names: " << summary;
  const auto [yes, listed] = undo(true, "y\n");
  EXPECT_EQ(yes, kExitOk) << listed;
  EXPECT_NE(listed.find("Put back:\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("  " + kWc + "CONFDESC.DAT\n"), std::string::npos) << listed;
  const std::string log = testing::ReadText(board.board.program_dir / "TALVORN.LOG");
  EXPECT_NE(log.find("Undone: the run begun on "), std::string::npos) << log;
}

// What lies outside the board, reached through something planted on it.
struct Outside {
  Outside() { testing::WriteText(dir.path() / "PRECIOUS.TXT", "not the board's"); }
  bool Untouched() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    return names == std::vector<std::string>{"PRECIOUS.TXT"} &&
           testing::ReadText(dir.path() / "PRECIOUS.TXT") == "not the board's";
  }
  testing::TempDir dir;
};

TEST(LivedBoard, APlantedAsideDirectoryStopsTheRunBeforeAnyChange) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link leading off the board" : "a directory no run made");
    Board board;
    Outside outside;
    const fs::path aside = board.Host(kMsgs1 + "TALVORN.UNA");
    if (link) {
      fs::create_directory_symlink(outside.dir.path(), aside);
    } else {
      fs::create_directory(aside);
    }
    const BoardFiles before = Snapshot(board.dir.path());
    std::string said;
    EXPECT_EQ(board.Apply(kEdits, false, &said), kExitFatalReport);
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{});
    EXPECT_NE(board.ErrorFile().find(aside.string()), std::string::npos) << said;
    EXPECT_TRUE(outside.Untouched());
  }
}

// The last run's undo data, swapped for a link after that run: the next run's commit
// discards only what is its own, inside the board.
TEST(LivedBoard, ALinkInPlaceOfTheLastRunsUndoDataLeadsNowhere) {
  Board board;
  Outside outside;
  ASSERT_EQ(board.Apply("delete 3\n"), kExitOk);
  const fs::path aside = board.Host(kMsgs1 + "TALVORN.UNA");
  ASSERT_TRUE(fs::is_directory(aside));
  fs::rename(aside, board.dir.path() / "KEPT.UNA");
  fs::create_directory_symlink(outside.dir.path(), aside);
  std::string said;
  EXPECT_EQ(board.Apply("delete 4\n", false, &said), kExitOk) << said;
  EXPECT_TRUE(outside.Untouched());
}

// A journal written by hand (or by anything but a run) is never obeyed: a start, an undo
// and --check name it, and it stays, with the board and what lies off it untouched.
TEST(LivedBoard, APlantedJournalIsNamedAndNeverObeyed) {
  const auto sealed = [](const std::vector<std::string>& lines) {
    std::string text = "TALVORN JOURNAL 2\r\n";
    uint64_t sum = HashText("TALVORN JOURNAL 2");
    for (const std::string& line : lines) {
      sum = HashText(line, sum);
      char hex[20];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum));
      text += line + " ~" + hex + "\r\n";
    }
    return text;
  };
  struct Case {
    const char* what;
    std::function<std::string(const Board&, const Outside&)> journal;
  };
  const std::vector<Case> cases = {
      {"an older journal, no checksum",
       [](const Board&, const Outside&) {
         return "TALVORN JOURNAL 1\r\nsequence 1\r\naside TALVORN.UNA\r\nmade C:\\TALVORN\\TALVORN.CFG\r\n"
                "made C:\\WILDMAIL\\WM.CFG\r\n";
       }},
      {"a wrong checksum",
       [&](const Board&, const Outside&) {
         std::string text = sealed({"run 00000000000000aa", "sequence 1", "begun 1", "aside TALVORN.UNA",
                                    "made C:\\WILDMAIL\\WM.CFG", "ready"});
         text.replace(text.find("WM.CFG"), 6, "AREAS.BBS");
         return text;
       }},
      {"a name on a drive the board does not map",
       [&](const Board&, const Outside&) {
         return sealed({"run 00000000000000aa", "sequence 1", "begun 1", "aside TALVORN.UNA",
                        "made D:\\PRECIOUS.TXT", "ready"});
       }},
      {"a name through a directory link",
       [&](const Board& board, const Outside& outside) {
         fs::create_directory_symlink(outside.dir.path(), board.Host("C:\\WC30\\AWAY"));
         return sealed({"run 00000000000000aa", "sequence 1", "begun 1", "aside TALVORN.UNA",
                        "made C:\\WC30\\AWAY\\PRECIOUS.TXT", "ready"});
       }},
      {"Talvorn's own file",
       [&](const Board&, const Outside&) {
         return sealed({"run 00000000000000aa", "sequence 1", "begun 1", "aside TALVORN.UNA",
                        "made C:\\TALVORN\\TALVORN.CFG", "ready"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    Outside outside;
    const fs::path journal = board.Host(kWc + "TALVORN.JNA");
    const std::string text = c.journal(board, outside);
    testing::WriteText(journal, text);
    const BoardFiles before = Snapshot(board.dir.path());

    std::string error_file;
    EXPECT_EQ(board.Start(&error_file), kExitFatalReport);
    EXPECT_NE(error_file.find("Not a journal Talvorn can trust"), std::string::npos) << error_file << board.dir.path();
    EXPECT_NE(error_file.find(journal.string()), std::string::npos) << error_file;
    std::string said;
    EXPECT_EQ(board.Undo(&said), kExitProblemsFound);
    EXPECT_NE(said.find("TALVORN.JNA"), std::string::npos) << said;
    EXPECT_EQ(board.Check(&said), kExitProblemsFound);
    EXPECT_NE(said.find("not a journal Talvorn can trust"), std::string::npos) << said;

    EXPECT_EQ(testing::ReadText(journal), text);
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{});
    EXPECT_TRUE(outside.Untouched());
  }
}

// The lock file takes the process id: never through a link, never into a file that has
// another name.
TEST(LivedBoard, ALinkedLockFileIsRefused) {
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
    Board board;
    Outside outside;
    const fs::path lock = board.Host(kWc + "TALVORN.LCK");
    if (hard) {
      fs::create_hard_link(outside.dir.path() / "PRECIOUS.TXT", lock);
    } else {
      fs::create_symlink(outside.dir.path() / "PRECIOUS.TXT", lock);
    }
    std::string error_file;
    EXPECT_EQ(board.Start(&error_file), kExitFatalReport);
    EXPECT_NE(error_file.find("Cannot lock the board"), std::string::npos) << error_file;
    std::string said;
    EXPECT_EQ(board.Undo(&said), kExitFatalReport);
    EXPECT_NE(said.find("Cannot lock the board"), std::string::npos) << said;
    EXPECT_EQ(testing::ReadText(outside.dir.path() / "PRECIOUS.TXT"), "not the board's");
  }
}

// A board file cut short is named, with by how much, and nothing changes. A security
// level cut short would keep its old members under the new numbers.
TEST(LivedBoard, AFileCutShortIsNamedAndNothingChanges) {
  struct Case {
    std::string name;
    uint64_t keep;  // bytes left; 0 for all but the last 7
    std::string said;
    std::string checked;
  };
  const std::vector<Case> cases = {
      {kWc + "CONFDESC.DAT", 0, "File ends in a partial record: " + kWc + "CONFDESC.DAT holds 7193 bytes, 7 short of 12 records of 600",
       "CONFDESC.DAT: 7193 bytes are not a whole number of 600-byte records"},
      {kWc + "MAKEWILD.DAT", 58, "File too short: " + kWc + "MAKEWILD.DAT holds 58 bytes, 5321 fewer than the 5379 it needs",
       "MAKEWILD.DAT holds 58 bytes, less than one record"},
      {kWc + "NODEINFO.DAT", 6, "File too short: " + kWc + "NODEINFO.DAT holds 6 bytes, 232 fewer than the 238 it needs",
       "holds 6 bytes, less than one 238-byte record"},
      {kWc + "SECLEVEL.DAT", 0, "File ends in a partial record: " + kWc + "SECLEVEL.DAT holds 4729 bytes, 7 short of 8 records of 592",
       "a run would stop before its first change: File ends in a partial record: " + kWc + "SECLEVEL.DAT holds 4729"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    const fs::path host = board.Host(c.name);
    fs::resize_file(host, c.keep != 0 ? c.keep : fs::file_size(host) - 7);
    const BoardFiles before = Snapshot(board.dir.path());
    std::string said;
    EXPECT_EQ(board.Apply(kEdits, false, &said), kExitFatalReport);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(board.ErrorFile().find(c.said), std::string::npos) << board.ErrorFile();
    EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{});
    std::string checked;
    EXPECT_NE(board.Check(&checked), kExitOk);
    EXPECT_NE(checked.find(c.checked), std::string::npos) << checked;
  }
}

// Runs of white space as one blank: the batch output is wrapped to the terminal.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!line.empty() && line.back() != ' ')) line += blank ? ' ' : c;
  }
  return line;
}

// What the preview says of one file: from its name to the next file's.
std::string PreviewOf(const std::string& output, const std::string& name) {
  const size_t start = output.find("\n  " + name + "\n");
  if (start == std::string::npos) return {};
  size_t end = start + name.size() + 4;
  while (end < output.size() && !(output.compare(end, 3, "\n  ") == 0 && end + 3 < output.size() &&
                                  output[end + 3] != ' ')) {
    ++end;
  }
  return OneLine(output.substr(start, end - start));
}

// A user file that ends in a partial record (a BBS cut off while adding a user leaves
// one) is processed, not refused: in place every whole record is renumbered and the tail
// stays, byte for byte, at the end; rebuilt, the tail is not copied and ALLUSERS.BKZ
// keeps the old file whole. The preview, the summary and --check say so, the run is no
// error, and --undo gives the old board back.
TEST(LivedBoard, AUserFileEndingInAPartialRecordIsProcessed) {
  const size_t record = allusers::RecordLength(static_cast<uint16_t>(Layout().conferences));
  struct Edits {
    const char* what;
    std::string edits;
    bool rebuilt;
  };
  const Edits runs[] = {{"moves only", "clear 5\nmove 8 9 before 1\n", false}, {"with deletions", kEdits, true}};
  for (const Edits& run : runs) {
    // The same board and edits without the tail.
    Board reference;
    ASSERT_EQ(reference.Apply(run.edits), kExitOk);
    const BoardFiles reference_after = Snapshot(reference.dir.path());
    for (const size_t tail : {size_t{0}, size_t{1}, record - 1}) {
      SCOPED_TRACE(std::string(run.what) + ", a tail of " + std::to_string(tail) + " bytes");
      Board board;
      const fs::path users = board.Host(kWc + "ALLUSERS.DAT");
      std::vector<uint8_t> bytes = sample::ReadBytes(users);
      std::vector<uint8_t> piece(tail);
      for (size_t i = 0; i < tail; ++i) piece[i] = static_cast<uint8_t>(i * 7 + 3);
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      sample::WriteBytes(users, bytes);
      const BoardFiles before = Snapshot(board.dir.path());
      const std::string note = "a " + std::to_string(tail) + "-byte partial record at the end " +
                               (run.rebuilt ? "is not copied; ALLUSERS.BKZ keeps it" : "is left as it is");

      std::string checked;
      EXPECT_EQ(board.Check(&checked), kExitOk) << checked;
      std::string previewed;
      EXPECT_EQ(board.Apply(run.edits, true, &previewed), kExitOk) << previewed;
      std::string said;
      ASSERT_EQ(board.Apply(run.edits, false, &said), kExitOk) << said;
      const std::string what = PreviewOf(said, kWc + "ALLUSERS.DAT");
      const std::string summary = OneLine(said.substr(said.find("What the run did to each file:")));
      const std::string updated =
          "updated " + kWc + "ALLUSERS.DAT" + (run.rebuilt ? " (replaced, the old file kept as " + kWc + "ALLUSERS.BKZ" : "");
      if (tail == 0) {
        EXPECT_EQ(checked.find("partial record"), std::string::npos) << checked;
        EXPECT_EQ(said.find("partial record"), std::string::npos) << said;
        EXPECT_NE(summary.find(updated + (run.rebuilt ? ")" : " ")), std::string::npos) << summary;
      } else {
        EXPECT_NE(OneLine(checked).find("Note: " + kWc + "ALLUSERS.DAT ends in a " + std::to_string(tail) +
                                        "-byte partial record after 7 whole records of " + std::to_string(record) +
                                        " bytes"),
                  std::string::npos)
            << checked;
        EXPECT_NE(PreviewOf(previewed, kWc + "ALLUSERS.DAT").find("; " + note), std::string::npos) << previewed;
        EXPECT_NE(what.find("; " + note), std::string::npos) << what;
        EXPECT_NE(summary.find(updated + (run.rebuilt ? "; " : " (") + note + ")"), std::string::npos) << summary;
      }

      BoardFiles expected = reference_after;
      std::vector<uint8_t>& rewritten = expected.at("WC30/ALLUSERS.DAT");
      if (run.rebuilt) {
        expected["WC30/ALLUSERS.BKZ"] = bytes;
      } else {
        rewritten.insert(rewritten.end(), piece.begin(), piece.end());
      }
      EXPECT_EQ(testing::ChangedFiles(expected, Snapshot(board.dir.path())), std::vector<std::string>{});

      EXPECT_EQ(board.Undo(), kExitOk);
      EXPECT_EQ(testing::ChangedFiles(before, Snapshot(board.dir.path())), std::vector<std::string>{});
    }
  }
}

// A CONFDESC.DAT that holds fewer records than MAKEWILD.DAT counts conferences: the run
// goes on without the conferences that have none, and says so before and after.
TEST(LivedBoard, ConferencesWithoutARecordAreSaidToDropOut) {
  Board board;
  fs::resize_file(board.Host(kWc + "CONFDESC.DAT"), 10 * 600);
  const std::string why =
      "MAKEWILD.DAT counts 12 conferences, CONFDESC.DAT holds 10 records: conferences 10 and 11 have no record and "
      "drop out";
  std::string checked;
  EXPECT_NE(board.Check(&checked), kExitOk);
  EXPECT_NE(checked.find("Problem: " + why + "\n"), std::string::npos) << checked;
  std::string previewed;
  EXPECT_EQ(board.Apply("move 8 9 before 1\n", true, &previewed), kExitOk) << previewed;
  const std::string preview = OneLine(previewed);
  EXPECT_NE(preview.find("Conferences: 12 now, 10 after the run. " + why + "."), std::string::npos) << previewed;
  std::string said;
  ASSERT_EQ(board.Apply("move 8 9 before 1\n", false, &said), kExitOk) << said;
  EXPECT_NE(OneLine(said).find(why + ". What the run did to each file:"), std::string::npos) << said;
}

}  // namespace
}  // namespace talvorn
