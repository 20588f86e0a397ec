// --apply on a sample board: the same board as the same edits made in the editor, the
// preview naming exactly the files the run then changes, and every way it refuses to
// start changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/list/editor_keys.h"
#include "bbsfiles/confdesc_layout.h"
#include "platform/bytes.h"
#include "app/batch/batch_run.h"
#include "app/exit_codes.h"
#include "run/run_preview.h"
#include "app/list/run_sequence.h"
#include "support/board_snapshot.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

const sample::BoardDescription kLayout{.conferences = 60, .users = 40};

// Every file and directory under `root`, the program's own included, with the bytes of
// each file: a run that must write nothing at all is held to this.
std::map<std::string, std::string> Everything(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    files[name] = entry.is_regular_file() ? testing::ReadText(entry.path()) : std::string("(directory)");
  }
  return files;
}

// The board's TALVORN.CFG with one of its lines changed.
void ChangeConfiguration(const sample::SampleBoard& board, const std::string& from, const std::string& to) {
  std::string config = testing::ReadText(board.program_dir / "TALVORN.CFG");
  config.replace(config.find(from), from.size(), to);
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
}

// Names that differ between two snapshots of a board.
std::set<std::string> Differences(const testing::BoardFiles& before, const testing::BoardFiles& after) {
  const std::vector<std::string> changed = testing::ChangedFiles(before, after);
  return {changed.begin(), changed.end()};
}

std::vector<std::string> WithoutRoot(std::vector<std::string> lines, const fs::path& root) {
  for (std::string& line : lines) {
    if (const size_t at = line.find(root.string()); at != std::string::npos) line.replace(at, root.string().size(), "");
  }
  return lines;
}

struct Batch {
  explicit Batch(const fs::path& root) : run(files) { testing::WireTestRun(run, root); }

  int Run(const std::string& script, BatchOptions options = {"-", false, true}, bool terminal = false,
          const std::string& answer = {}) {
    std::istringstream in(options.edit_file == "-" ? script : answer);
    return RunBatch(run, options, {in, out, err, terminal});
  }

  DosFiles files;
  BoardRun run;
  std::ostringstream out;
  std::ostringstream err;
};

// One editor action on a conference named by its number before the run.
struct Action {
  enum Kind { kTag, kInsertBefore, kDelete, kClear } kind;
  int conference;
};

// The editor's keys for the actions: the highlight is taken to the conference's place
// by typing its number, after a pause so that numbers do not run together.
struct EditorKeys {
  explicit EditorKeys(int count) {
    for (int number = 0; number < count; ++number) order.push_back(number);
  }
  void Go(testing::TestRun& run, int conference) {
    const auto at = std::find(order.begin(), order.end(), conference) - order.begin();
    run.console.AddPause(2000);
    for (const char digit : std::to_string(at)) run.console.AddKeys({CharacterKey(static_cast<uint8_t>(digit))});
  }
  void Act(testing::TestRun& run, const Action& action) {
    Go(run, action.conference);
    switch (action.kind) {
      case Action::kTag:
        run.console.AddKeys({kKeySpace});
        tagged.push_back(action.conference);
        break;
      case Action::kInsertBefore: {
        run.console.AddKeys({kKeyInsert});
        for (const int moved : tagged) order.erase(std::find(order.begin(), order.end(), moved));
        order.insert(std::find(order.begin(), order.end(), action.conference), tagged.begin(), tagged.end());
        tagged.clear();
        break;
      }
      case Action::kDelete:
        run.console.AddKeys({kKeyDelete});
        break;
      case Action::kClear:
        run.console.AddKeys({kKeyCtrlL});
        break;
    }
  }
  std::vector<int> order;
  std::vector<int> tagged;
};

TEST(Apply, GivesTheBoardTheEditorGivesForTheSameEdits) {
  using A = Action;
  struct Case {
    const char* script;
    std::vector<Action> editor;
  } const cases[] = {
      {"move 5 6 7 before 2\n", {{A::kTag, 5}, {A::kTag, 6}, {A::kTag, 7}, {A::kInsertBefore, 2}}},
      {"move 40 3 before 20\n", {{A::kTag, 40}, {A::kTag, 3}, {A::kInsertBefore, 20}}},
      {"delete 4\ndelete 30\nmove 10 11 before 20\n",
       {{A::kTag, 10}, {A::kTag, 11}, {A::kInsertBefore, 20}, {A::kDelete, 4}, {A::kDelete, 30}}},
      {"clear 20\ndelete 12\nmove 12 before 3\nclear 8\n",
       {{A::kTag, 12}, {A::kInsertBefore, 3}, {A::kClear, 20}, {A::kDelete, 12}, {A::kClear, 8}}},
      {"move 0 1 before end\ndelete 59\n",
       {{A::kTag, 0}, {A::kTag, 1}, {A::kInsertBefore, 59}, {A::kTag, 59}, {A::kInsertBefore, 0}, {A::kDelete, 59}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::TempDir batch_dir;
    testing::TempDir editor_dir;
    sample::MakeSampleBoard(batch_dir.path(), kLayout);
    sample::MakeSampleBoard(editor_dir.path(), kLayout);

    Batch batch(batch_dir.path());
    ASSERT_EQ(batch.Run(c.script), kExitOk) << batch.out.str() << batch.err.str();

    testing::TestRun run(editor_dir.path());
    EditorKeys keys(kLayout.conferences);
    for (const Action& action : c.editor) keys.Act(run, action);
    run.console.AddKeys({kKeyF10, kKeyEnter});  // process, then the completion window
    ASSERT_EQ(RunTalvorn(run.state), kExitOk);

    auto from_batch = testing::SnapshotBoard(batch_dir.path());
    auto from_editor = testing::SnapshotBoard(editor_dir.path());
    // Its DRIVE line names the board's own directory.
    from_batch.erase("TALVORN/TALVORN.CFG");
    from_editor.erase("TALVORN/TALVORN.CFG");
    ASSERT_EQ(from_batch.size(), from_editor.size());
    for (const auto& [name, text] : from_batch) {
      const auto found = from_editor.find(name);
      ASSERT_NE(found, from_editor.end()) << name;
      EXPECT_TRUE(found->second == text) << name << " differs";
    }
    // Both ran through the same sequence, down to the summary.
    EXPECT_EQ(WithoutRoot(batch.run.summary, batch_dir.path()),
              WithoutRoot(run.state.run.summary, editor_dir.path()));
  }
}

TEST(Apply, PreviewNamesExactlyTheFilesTheRunChanges) {
  const char* const scripts[] = {"delete 4\nmove 12 13 before 2\nclear 30\n", "move 3 before 50\nclear 7\n"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    testing::TempDir dir;
    sample::MakeSampleBoard(dir.path(), kLayout);
    const auto before = testing::SnapshotBoard(dir.path());
    Batch batch(dir.path());
    std::set<std::string> named;
    batch.run.plan_made = [&](const Plan& plan) {
      for (const FilePreview& file : PreviewRun(plan, batch.files).files) {
        for (const std::string& name : file.changed_names) {
          named.insert(batch.files.Resolve(name).value().lexically_relative(dir.path()).string());
        }
      }
    };
    ASSERT_EQ(batch.Run(script), kExitOk) << batch.out.str() << batch.err.str();
    EXPECT_EQ(named, Differences(before, testing::SnapshotBoard(dir.path())));
  }
}

TEST(Apply, PrintsThePreviewProgressAndSummary) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), kLayout);
  Batch batch(dir.path());
  ASSERT_EQ(batch.Run("move 5 before 2\ndelete 9\n"), kExitOk) << batch.err.str();
  const std::string out = batch.out.str();
  for (const char* text : {"Conferences: 60 now, 59 after the run.", "     5 ->    2", "Deleted (1)",
                           "C:\\WC30\\CONFDESC.DAT", "replaced, the old file kept as C:\\WC30\\CONFDESC.BKZ",
                           "Updating Message Base Files", "Process is complete!", "What the run did to each file:",
                           "updated      C:\\WC30\\ALLUSERS.DAT"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
  EXPECT_EQ(batch.err.str(), "");
}

TEST(Apply, ChangesNothingUnlessToldToProcess) {
  struct Case {
    const char* what;
    const char* script;
    BatchOptions options;
    bool terminal;
    const char* answer;
    int exit_code;
    const char* said;
  } const cases[] = {
      {"dry run", "delete 4\n", {"-", true, false}, false, "", kExitOk, "--dry-run: nothing was changed."},
      {"no terminal, no --yes", "delete 4\n", {"-", false, false}, true, "", kExitConfiguration,
       "no terminal to ask on; add --yes"},
      {"a file that changes nothing", "move 3 before 4\nmove 59 before end\n", {"-", false, true}, false, "", kExitOk,
       "The edit file changes nothing; nothing was processed."},
      {"a number past the list", "delete 4\nclear 60\n", {"-", false, true}, false, "", kExitConfiguration,
       "standard input line 2: no conference 60"},
      {"a bad line", "delete 4\nmove 5 before 5\n", {"-", false, true}, false, "", kExitConfiguration,
       "standard input line 2: conference 5 is among the moved ones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    sample::MakeSampleBoard(dir.path(), kLayout);
    const auto before = testing::SnapshotBoard(dir.path());
    Batch batch(dir.path());
    EXPECT_EQ(batch.Run(c.script, c.options, c.terminal, c.answer), c.exit_code);
    const std::string said = batch.out.str() + batch.err.str();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_TRUE(Differences(before, testing::SnapshotBoard(dir.path())).empty());
  }
}

// The edits are planned once, before the question: the preview is that plan's, and so
// is the run. Planning reads the mail program's area file (for the room its rewrite
// needs); the configuration's checks and the board's reading do not.
TEST(Apply, PlansTheEditsOnce) {
  struct Case {
    const char* what;
    bool dry_run;
    bool yes;
    const char* answer;
    bool processed;
  } const cases[] = {
      {"asked, then processed", false, false, "y\n", true},
      {"--yes", false, true, "", true},
      {"asked, then refused", false, false, "n\n", false},
      {"--dry-run", true, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const sample::SampleBoard board = sample::MakeSampleBoard(dir.path(), kLayout);
    const fs::path edit_file = dir.path() / "edits.txt";
    testing::WriteText(edit_file, "delete 4\nclear 7\n");
    testing::FaultFiles files;
    BoardRun run(files);
    testing::WireTestRun(run, dir.path());
    int plans = 0;
    int area_file_reads = 0;
    std::string first_preview_line;
    files.before = [&](const testing::FaultFiles::Call& call) {
      if (plans == 0 && call.op == testing::FaultFiles::Op::kOpenText && call.name == board.mailer_dir + "AREAS.BBS") {
        ++area_file_reads;
      }
    };
    run.plan_made = [&](const Plan& plan) {
      ++plans;
      first_preview_line = PreviewLines(PreviewRun(plan, files)).front();
    };
    std::istringstream in(c.answer);
    std::ostringstream out, err;
    EXPECT_EQ(RunBatch(run, {edit_file.string(), c.dry_run, c.yes}, {in, out, err, true}), kExitOk) << err.str();
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(area_file_reads, 1);
    EXPECT_NE(out.str().find(first_preview_line + "\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Process is complete!") != std::string::npos, c.processed) << out.str();
  }
}

// An edit file on disk, asked about on a terminal: "n" changes nothing, "y" processes.
TEST(Apply, AsksOnATerminal) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), kLayout);
  const fs::path edit_file = dir.path() / "edits.txt";
  testing::WriteText(edit_file, "clear 7\n");
  const auto before = testing::SnapshotBoard(dir.path());
  {
    Batch batch(dir.path());
    EXPECT_EQ(batch.Run({}, {edit_file.string(), false, false}, true, "n\n"), kExitOk);
    // Asked on the terminal, not in the preview on standard output.
    EXPECT_NE(batch.err.str().find("Process these changes? (y/N) "), std::string::npos);
    EXPECT_EQ(batch.out.str().find("Process these changes?"), std::string::npos);
    EXPECT_TRUE(Differences(before, testing::SnapshotBoard(dir.path())).empty());
  }
  Batch batch(dir.path());
  EXPECT_EQ(batch.Run({}, {edit_file.string(), false, false}, true, "Y\n"), kExitOk);
  EXPECT_NE(batch.out.str().find("Process is complete!"), std::string::npos) << batch.out.str();
  EXPECT_FALSE(Differences(before, testing::SnapshotBoard(dir.path())).empty());
}

// A name that holds a line feed, a carriage return or a tab is printed with their code
// page 437 glyphs, as the list shows it: its line stays one line.
TEST(Apply, NamesKeepTheirControlBytesAsGlyphs) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path(), kLayout);
  const fs::path confdesc = board.HostPath("C:\\WC30\\CONFDESC.DAT");
  std::vector<uint8_t> bytes = sample::ReadBytes(confdesc);
  struct Case {
    int conference;
    std::string name;
    std::string shown;  // in UTF-8
  } const cases[] = {
      {2, "Line\nFeed", "Line\u25D9Feed"},
      {3, "Carriage\rReturn", "Carriage\u266AReturn"},
      {4, "Tab\tbed", "Tab\u25CBbed"},
  };
  std::string edits;
  for (const Case& c : cases) {
    PutLengthPrefixed(std::span<uint8_t>(bytes).subspan(static_cast<size_t>(c.conference) * confdesc::kRecordSize),
                      confdesc::kNameOffset, confdesc::kNameMax, c.name);
    edits += "delete " + std::to_string(c.conference) + "\n";
  }
  {
    std::ofstream out(confdesc, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Batch batch(dir.path());
  ASSERT_EQ(batch.Run(edits, {"-", true, false}), kExitOk) << batch.err.str();
  const std::string out = batch.out.str();
  for (const Case& c : cases) {
    EXPECT_NE(out.find("  " + c.shown + "  ("), std::string::npos) << c.shown << "\n" << out;
  }
  for (const char* broken : {"Line\n", "Carriage\r", "Tab\t"}) EXPECT_EQ(out.find(broken), std::string::npos);
}

// Every bad line is said at once, in line order, with its number and why, whether the
// file alone shows it or the board's count does; nothing is written. A Ctrl-Z ends the
// file, as a DOS editor leaves it.
TEST(Apply, EveryBadLineAtOnceInLineOrder) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> said;  // standard error, line by line; empty: accepted
  } const cases[] = {
      {"several bad lines",
       "delete 4\n"
       "remove 7\n"
       "clear 70              # past the board's 60\n"
       "move 3 before 9\n"
       "move 5 3 before 12\n"
       "move 8 9 before 8\n"
       "delete 2\x1A",
       {"talvorn: standard input line 2: unknown instruction: remove (delete, clear or move)",
        "talvorn: standard input line 3: no conference 70 (the board's conferences are 0 to 59)",
        "talvorn: standard input line 5: conference 3 is moved on lines 4 and 5; a conference moves once",
        "talvorn: standard input line 6: conference 8 is among the moved ones", "talvorn: nothing was changed."}},
      {"a number the board lacks before a line nothing can read",
       "clear 99\nfrobnicate 3\nmove 1 before end\nmove 1 2 before 0\n",
       {"talvorn: standard input line 1: no conference 99 (the board's conferences are 0 to 59)",
        "talvorn: standard input line 2: unknown instruction: frobnicate (delete, clear or move)",
        "talvorn: standard input line 4: conference 1 is moved on lines 3 and 4; a conference moves once",
        "talvorn: nothing was changed."}},
      {"a final Ctrl-Z, and what follows it, is the end of the file",
       "delete 4\r\nclear 5\x1A\r\nnot read at all\n\x1A\x1A", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    sample::MakeSampleBoard(dir.path(), kLayout);
    const auto before = Everything(dir.path());
    Batch batch(dir.path());
    const int exit_code = batch.Run(c.script, {"-", true, false});
    std::vector<std::string> said;
    std::istringstream err(batch.err.str());
    for (std::string line; std::getline(err, line);) said.push_back(line);
    EXPECT_EQ(said, c.said);
    if (c.said.empty()) {
      EXPECT_EQ(exit_code, kExitOk);
      EXPECT_NE(batch.out.str().find("Deleted (1)"), std::string::npos) << batch.out.str();
      EXPECT_NE(batch.out.str().find("Cleared (1)"), std::string::npos) << batch.out.str();
    } else {
      EXPECT_EQ(exit_code, kExitConfiguration);
      EXPECT_EQ(batch.out.str(), "");
    }
    EXPECT_EQ(Everything(dir.path()), before) << "--dry-run or a bad file: no file is written, the lock's neither";
  }
}

// A mistyped keyword: the dry run says so with the line, the keyword meant and what the
// run will leave alone, writes nothing (not even TALVORN.ERR or the lock file), and
// ends with 1; the run itself then does the same and also ends with 1.
TEST(Apply, AMistypedKeywordIsSaidBeforeTheRunAndEndsWithOne) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path(), kLayout);
  ChangeConfiguration(board, "\r\nTNET\r\n", "\r\nTNTE\r\n");
  const auto before = Everything(dir.path());
  {
    Batch batch(dir.path());
    EXPECT_EQ(batch.Run("delete 4\n", {"-", true, false}), kExitNonFatalErrors);
    EXPECT_NE(batch.err.str().find("TALVORN.CFG line 7: Unknown keyword: TNTE (did you mean TNET?). The line is "
                                   "ignored, so TNET.CFG is left alone."),
              std::string::npos)
        << batch.err.str();
    const std::string out = batch.out.str();
    EXPECT_NE(out.find("Left alone, as TALVORN.CFG does not ask for them:\n"
                       "  TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("TNET.CFG\n      "), std::string::npos) << "not among the files the run changes";
    EXPECT_EQ(Everything(dir.path()), before);
  }
  Batch batch(dir.path());
  EXPECT_EQ(batch.Run("delete 4\n"), kExitNonFatalErrors);
  EXPECT_NE(batch.out.str().find("Non-fatal errors occurred!"), std::string::npos) << batch.out.str();
  EXPECT_NE(batch.out.str().find("  left alone   TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG"),
            std::string::npos);
  EXPECT_NE(testing::ReadText(dir.path() / "TALVORN.ERR").find("Unknown keyword: TNTE (did you mean TNET?)"),
            std::string::npos);
}

// A dry run cannot put back an interrupted run, and a preview of a board half changed
// would mislead: it refuses, writing nothing.
TEST(Apply, DryRunRefusesWhileAnInterruptedRunWaits) {
  testing::TempDir dir;
  sample::MakeSampleBoard(dir.path(), kLayout);
  testing::WriteText(dir.path() / "WC30" / "TALVORN.JNA", "TALVORN JOURNAL 1\r\nsequence 1\r\n");
  const auto before = Everything(dir.path());
  Batch batch(dir.path());
  EXPECT_EQ(batch.Run("delete 4\n", {"-", true, false}), kExitConfiguration);
  EXPECT_NE(batch.err.str().find("An interrupted run waits to be put back (C:\\WC30\\TALVORN.JNA)"),
            std::string::npos)
      << batch.err.str();
  EXPECT_EQ(Everything(dir.path()), before);
}

TEST(Apply, ConfigurationFailuresAndMissingFilesSayWhy) {
  testing::TempDir dir;
  const auto board = sample::MakeSampleBoard(dir.path(), kLayout);
  {
    Batch batch(dir.path());
    EXPECT_EQ(batch.Run({}, {(dir.path() / "missing.txt").string(), false, true}), kExitConfiguration);
    EXPECT_NE(batch.err.str().find("cannot read the edit file"), std::string::npos);
    EXPECT_NE(batch.err.str().find("missing.txt: No such file or directory.\n"), std::string::npos) << batch.err.str();
  }
  std::string config = testing::ReadText(board.program_dir / "TALVORN.CFG");
  config.replace(config.find("WILDCAT"), 7, "WILDKAT");
  testing::WriteText(board.program_dir / "TALVORN.CFG", config);
  Batch batch(dir.path());
  EXPECT_EQ(batch.Run("delete 4\n"), kExitConfiguration);
  // Problems go to standard error, apart from the preview and progress.
  EXPECT_NE(batch.err.str().find("WildCat! Directory NOT Provided!"), std::string::npos) << batch.err.str();
  EXPECT_NE(batch.err.str().find("Unknown keyword: WILDKAT (did you mean WILDCAT?)"), std::string::npos)
      << batch.err.str();
  EXPECT_EQ(batch.out.str(), "");
}

}  // namespace
}  // namespace talvorn
