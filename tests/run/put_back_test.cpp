// The journal and the put-back driven directly, without a screen: a board of two files,
// a plan that rewrites one through a temporary name and erases the other, the run cut
// short with the board as a row of the table says, and what the next start does.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/plan.h"
#include "model/plan_routes.h"
#include "model/processing_step.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "run/journal/recovery.h"
#include "run/journal/run_journal.h"
#include "support/power_cut_io.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::WriteText;

const std::string kWildcat = "C:\\WC30\\";
constexpr const char* kAside = "TALVORN.UNA";

std::string Dos(const std::string& name) { return kWildcat + name; }

// The board's files through the seam, as a process of its own sees them; `fail_create`
// makes the creation of a file fail with an error number, as the system would.
class SeamFiles : public DosFiles {
 public:
  explicit SeamFiles(const fs::path& c) {
    UseFileIo(io);
    drives().Map('C', c);
    SetBoard(kWildcat, {});
  }
  // What the open files read, write and flush through: `io.fail` fails one of those.
  testing::PowerCutIo io;
  std::function<int(std::string_view name)> fail_create;

  using DosFiles::CreateRecords;
  using DosFiles::CreateText;
  std::optional<TextWriter> CreateText(std::string_view name, int& error) override {
    if (Refuses(name, error)) return std::nullopt;
    return DosFiles::CreateText(name, error);
  }
  std::optional<RecordFile> CreateRecords(std::string_view name, size_t record_size, int& error) override {
    if (Refuses(name, error)) return std::nullopt;
    return DosFiles::CreateRecords(name, record_size, error);
  }

 private:
  bool Refuses(std::string_view name, int& error) const {
    error = fail_create ? fail_create(name) : 0;
    return error != 0;
  }
};

// What a name holds when the run is cut short.
enum class Holds {
  kNothing,
  kOriginal,  // as before the run (for A.DAT and E.DAT: never moved)
  kChanged,   // the original, changed by the board where it lay
  kRunBytes,  // what the run wrote, recorded in the journal
  kUnproved,  // bytes the journal holds no record of (the run stopped while writing)
  kEmpty,
  kOther,     // a file the board made since
};

// A step that only names files: the journal asks a plan for names, never for work.
class NamedStep : public ProcessingStep {
 public:
  explicit NamedStep(const char* name) : name_(name) {}
  const char* Name() const override { return name_; }
  MaybeStop ListFiles(Plan&, DosFiles&) const override { return {}; }
  MaybeStop Run(const Plan&, DosFiles&, Progress&) const override { return {}; }

 private:
  const char* name_;
};

class Board {
 public:
  Board() : c_(fs::canonical(temp_.path())), plan_(conferences_, Settings{}, 0) {
    fs::create_directories(c_ / "WC30");
    WriteText(Host("A.DAT"), "A as it was");
    WriteText(Host("E.DAT"), "E as it was");
    plan_.Add(rewrite_, FileUse::kOpen, Dos("A.DAT"));
    plan_.Add(rewrite_, FileUse::kCreate, Dos("A.$$$"), {}, 0, Dos("A.DAT"));
    plan_.Add(rewrite_, FileUse::kMoveAside, Dos("A.DAT"));
    plan_.Add(rewrite_, FileUse::kRenameFrom, Dos("A.$$$"));
    plan_.Add(rewrite_, FileUse::kRenameTo, Dos("A.DAT"));
    plan_.Add(erase_, FileUse::kErase, Dos("E.DAT"));
    plan_.aside_directory = kAside;
    plan_.first_of_name = FindFirstOfEachName(plan_);
  }

  fs::path Host(const std::string& name) const { return c_ / "WC30" / name; }
  const fs::path& c() const { return c_; }
  const Plan& plan() const { return plan_; }

  // A run begun and ended without a put-back (killed), the board then as given: for A.DAT
  // anything but the original (changed or not) means it went aside first.
  void CutShort(Holds a_home, Holds a_aside, Holds a_temporary, Holds e_home) {
    SeamFiles files(c_);
    RunJournal journal = RunJournal::Begin(files, kWildcat, plan_);
    journal.RecordWrites();
    if (a_home == Holds::kChanged) WriteText(Host("A.DAT"), "A changed at home");
    if (a_home != Holds::kOriginal && a_home != Holds::kChanged) MoveAside(files, Dos("A.DAT"), kAside);
    if (e_home != Holds::kOriginal) MoveAside(files, Dos("E.DAT"), kAside);
    if (a_aside == Holds::kChanged) WriteText(Host("TALVORN.UNA/A.DAT"), "A changed aside");
    if (a_aside == Holds::kNothing) fs::remove(Host("TALVORN.UNA/A.DAT"));
    if (a_temporary == Holds::kRunBytes || a_home == Holds::kRunBytes) {
      std::optional<TextWriter> writer = files.CreateText(Dos("A.$$$"));
      writer->WriteLine("A rewritten");
      writer->Close();
    }
    if (a_home == Holds::kRunBytes) files.Rename(Dos("A.$$$"), Dos("A.DAT"));
    Place("A.$$$", a_temporary);
    Place("A.DAT", a_home);
    Place("E.DAT", e_home);
  }

  // Every file under the Wildcat! directory with its text.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(c_ / "WC30")) {
      if (entry.is_regular_file()) texts[fs::relative(entry.path(), c_).string()] = ReadText(entry.path());
    }
    return texts;
  }

 private:
  void Place(const std::string& name, Holds holds) {
    if (holds == Holds::kUnproved) WriteText(Host(name), "A rewritten, its record lost");
    if (holds == Holds::kEmpty) WriteText(Host(name), "");
    if (holds == Holds::kOther) WriteText(Host(name), "made by the board since");
  }

  testing::TempDir temp_;
  fs::path c_;
  ConferenceList conferences_;
  const NamedStep rewrite_{"Rewrite"};
  const NamedStep erase_{"Erase"};
  Plan plan_;
};

// "restored A.DAT E.DAT; removed A.$$$": the names each list holds, directory aside, and
// what blocked the put-back with why.
std::string Said(const Restoration& outcome) {
  std::string said;
  const auto list = [&](const char* what, const std::vector<std::string>& names, bool why) {
    if (names.empty()) return;
    said += (said.empty() ? "" : "; ") + std::string(what);
    for (std::string name : names) {
      if (name.starts_with(kWildcat)) name.erase(0, kWildcat.size());
      said += " " + (why ? name : name.substr(0, name.find(" (")));
    }
  };
  list("restored", outcome.restored, false);
  list("removed", outcome.removed, false);
  list("missing", outcome.missing, false);
  list("left", outcome.left, false);
  list("changed", outcome.changed, false);
  list("blocked", outcome.blocked, true);
  return said;
}

TEST(PutBack, EachNameIsJudgedByWhatItHolds) {
  using H = Holds;
  struct Row {
    const char* board;
    Holds a_home, a_aside, a_temporary, e_home;
    const char* done;  // as Said gives it
  };
  const std::vector<Row> rows = {
      {"nothing moved yet", H::kOriginal, H::kNothing, H::kNothing, H::kOriginal, "restored A.DAT E.DAT"},
      {"a temporary the run wrote", H::kOriginal, H::kNothing, H::kRunBytes, H::kOriginal,
       "restored A.DAT E.DAT; removed A.$$$"},
      {"a temporary the journal has no record of", H::kOriginal, H::kNothing, H::kUnproved, H::kOriginal,
       "restored A.DAT E.DAT; left A.$$$"},
      {"a temporary just made", H::kOriginal, H::kNothing, H::kEmpty, H::kOriginal,
       "restored A.DAT E.DAT; removed A.$$$"},
      {"both aside, the run's file in place", H::kRunBytes, H::kOriginal, H::kNothing, H::kNothing,
       "restored A.DAT E.DAT; removed A.DAT"},
      {"an empty file where the run emptied a name", H::kEmpty, H::kOriginal, H::kNothing, H::kOriginal,
       "restored A.DAT E.DAT; removed A.DAT"},
      {"changed at home before the run moved it", H::kChanged, H::kNothing, H::kRunBytes, H::kOriginal,
       "restored A.DAT E.DAT; removed A.$$$; changed A.DAT"},
      {"an original gone from every name", H::kNothing, H::kNothing, H::kNothing, H::kNothing,
       "restored E.DAT; missing A.DAT"},
      {"a new file where the run emptied a name", H::kOther, H::kOriginal, H::kNothing, H::kOriginal,
       "blocked A.DAT (new at a name the run emptied)"},
      {"a new file at the erased name", H::kRunBytes, H::kOriginal, H::kNothing, H::kOther,
       "blocked E.DAT (new at a name the run emptied)"},
      {"the original changed where it was put aside", H::kNothing, H::kChanged, H::kNothing, H::kOriginal,
       "blocked TALVORN.UNA\\A.DAT (changed since the run began: it may hold C:\\WC30\\A.DAT, changed)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.board);
    Board board;
    board.CutShort(row.a_home, row.a_aside, row.a_temporary, row.e_home);
    const std::map<std::string, std::string> cut_short = board.Snapshot();

    SeamFiles files(board.c());
    const JournalStatus status = InspectJournals(files, kWildcat);
    const StartRecovery start = FinishUnfinishedJournals(files, kWildcat);
    EXPECT_TRUE(start.untrusted.empty());
    Restoration done = start.restoration.value_or(Restoration{});
    done.blocked = start.blocked;
    EXPECT_EQ(Said(done), row.done);
    // --check foresees what the start meets.
    EXPECT_EQ(status.blocked, start.blocked);

    if (!start.blocked.empty()) {
      EXPECT_EQ(board.Snapshot(), cut_short) << "a blocked put-back changes nothing";
      EXPECT_TRUE(fs::exists(board.Host("TALVORN.JNA")));
      continue;
    }
    std::map<std::string, std::string> expected = {{"WC30/E.DAT", "E as it was"}};
    if (row.a_home == H::kChanged) {
      expected["WC30/A.DAT"] = "A changed at home";
    } else if (row.a_aside != H::kNothing || row.a_home == H::kOriginal) {
      expected["WC30/A.DAT"] = "A as it was";
    }
    if (row.a_temporary == H::kUnproved) expected["WC30/A.$$$"] = "A rewritten, its record lost";
    EXPECT_EQ(board.Snapshot(), expected);
  }
}

// A full disk as the journal begins is said with the system's own reason.
TEST(PutBack, AFullDiskAtTheJournalsStartIsSaidAsSuch) {
  using IoCall = testing::PowerCutIo::Call;
  struct Case {
    const char* moment;
    bool create;  // the file's creation fails, else a write or flush of it
    IoCall call;
    const char* file;
  };
  const std::vector<Case> cases = {
      {"creating the journal", true, IoCall::kWrite, "TALVORN.JNW"},
      {"writing the journal", false, IoCall::kWrite, "TALVORN.JNW"},
      {"flushing the journal", false, IoCall::kSync, "TALVORN.JNW"},
      {"marking the aside directory", true, IoCall::kWrite, "TALVORN.UNA\\RUN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    Board board;
    const std::map<std::string, std::string> before = board.Snapshot();
    SeamFiles files(board.c());
    if (c.create) {
      files.fail_create = [&](std::string_view name) { return name.find(c.file) != name.npos ? ENOSPC : 0; };
    } else {
      files.io.fail = [&](int, IoCall call) { return call == c.call ? ENOSPC : 0; };
    }
    try {
      RunJournal::Begin(files, kWildcat, board.plan());
      ADD_FAILURE() << "the journal began on a full disk";
    } catch (const UnexpectedFailure& failure) {
      const std::string said = failure.what();
      EXPECT_EQ(failure.code, ENOSPC) << said;
      EXPECT_NE(said.find(c.file), std::string::npos) << said;
      EXPECT_NE(said.find(std::string(": ") + std::strerror(ENOSPC)), std::string::npos) << said;
    }
    const std::map<std::string, std::string> after = board.Snapshot();
    EXPECT_EQ(after.at("WC30/A.DAT"), before.at("WC30/A.DAT"));
    EXPECT_EQ(after.at("WC30/E.DAT"), before.at("WC30/E.DAT"));
  }
}

}  // namespace
}  // namespace talvorn
