// Each entry of a plan knows the step that uses it: what the preview and the check of
// the AREASFILE and TNETFILE lists say of a file comes from that file's own step, with
// files left over from an earlier run taken aside in front of every step or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "platform/failure.h"
#include "run/board_run.h"
#include "run/list_collisions.h"
#include "run/plan_check.h"
#include "run/run_preview.h"
#include "sample_board.h"
#include "support/engine_run.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

const std::string kWc = "C:\\WC30\\";
const std::string kWm = "C:\\WILDMAIL\\";

// Says nothing; keeps what would stop the run.
class QuietFrontEnd : public RunFrontEnd {
 public:
  void Problem(std::string_view) override {}
  void Stopped(std::string_view message) override { stopped.emplace_back(message); }
  void PutBack(bool, std::string_view, std::string_view) override {}
  void Status(RunStatus) override {}
  void ConfigurationMissing(const std::string& message) override { stopped.push_back(message); }
  void ConfigurationFailed(const ConfigurationFailure&) override { stopped.emplace_back("configuration"); }
  void ConfigurationWarned(const ConfigurationWarning&) override {}
  void PuttingBack(std::string_view, size_t, size_t) override {}
  void PutBackEnded() override {}
  void BoardPutBack(const std::vector<std::string>&) override {}
  void DeletionsRefused() override {}
  RunEdit Edit(BoardRun&) override { return {}; }
  Progress& StepProgress() override { return progress_; }
  void HoldSignals(bool) override {}
  void Note(std::string_view) override {}

  std::vector<std::string> stopped;

 private:
  SilentProgress progress_;
};

class PlanStepsTest : public ::testing::Test {
 protected:
  // WILDMAIL3: the mailer step's last files are those of the AREASFILE list.
  PlanStepsTest()
      : board_(sample::MakeSampleBoard(dir_.path(), {.conferences = 60, .users = 3, .message_dirs = 2,
                                                     .seed = 3, .wm_cfg = false})) {}

  // The board read as a dry run reads it, conference 3 deleted.
  void Read(BoardRun& run) {
    run.program_path = board_.program_path;
    run.write_nothing = true;
    ASSERT_EQ(ReadConfiguration(run, front_), std::nullopt);
    ASSERT_EQ(ReadBbsConfiguration(run, front_), std::nullopt);
    ASSERT_EQ(ReadConferenceList(run, front_), std::nullopt);
    const auto third = std::find_if(run.conferences.begin(), run.conferences.end(),
                                    [](const ConferenceEntry& entry) { return entry.OldNumber == 3; });
    ASSERT_NE(third, run.conferences.end());
    third->Deleted = true;
    ASSERT_EQ(front_.stopped, std::vector<std::string>{});
  }

  // Leftovers at the temporary names of five steps.
  void PlantLeftovers() {
    for (const char* name : kLeftovers) testing::WriteText(board_.HostPath(kWc + name), "left over\r\n");
  }

  std::vector<std::string> Preview() {
    DosFiles files;
    BoardRun run(files);
    Read(run);
    return PreviewOfEdits(run);
  }

  // AREAS.BBS and TNET.CFG through lists, each ending in a file of its own whose backup
  // has the other's backup name.
  std::optional<RunProblem> ListCollision() {
    testing::WriteText(board_.HostPath(kWm + "ECHO.BBS"), testing::ReadText(board_.HostPath(kWm + "AREAS.BBS")));
    testing::WriteText(board_.HostPath(kWm + "ECHO.CFG"), testing::ReadText(board_.HostPath(kWc + "TNET.CFG")));
    testing::WriteText(board_.HostPath(kWm + "AREAS.LST"), kWm + "AREAS.BBS\r\n" + kWm + "ECHO.BBS\r\n");
    testing::WriteText(board_.HostPath(kWc + "TNET.LST"), kWc + "TNET.CFG\r\n" + kWm + "ECHO.CFG\r\n");
    DosFiles files;
    BoardRun run(files);
    Read(run);
    run.settings.UpdateAreasBbs = false;
    run.settings.UseAreasFile = true;
    run.settings.AreasListFile = kWm + "AREAS.LST";
    run.settings.UseTNet = false;
    run.settings.UseTNetFile = true;
    run.settings.TNetListFile = kWc + "TNET.LST";
    DosFiles::Hold hold(files);
    const std::unique_ptr<const Plan> plan = testing::PlanFor(run);
    const OwnFiles own = run.own_files();
    return FindListCollision(files, *plan, {own.configuration, own.log, run.error_file});
  }

  static constexpr const char* kLeftovers[] = {"CONFDESC.$$$", "MAKEWILD.$$$", "NODEINFO.$$$", "SECLEVEL.$$$",
                                               "TOMCAT.$$$"};
  testing::TempDir dir_;
  sample::SampleBoard board_;
  QuietFrontEnd front_;
};

TEST_F(PlanStepsTest, PreviewTellsEachFileWhatItsOwnStepDoes) {
  const std::vector<std::string> clean = Preview();
  PlantLeftovers();
  const std::vector<std::string> planted = Preview();

  // The same preview, the leftovers first among the files.
  std::vector<std::string> expected = clean;
  auto at = std::find(expected.begin(), expected.end(), "Files:");
  ASSERT_NE(at, expected.end());
  ++at;
  for (const char* name : kLeftovers) {
    at = expected.insert(at, {"  " + kWc + name, "      left over from an earlier run, kept aside"}) + 2;
  }
  EXPECT_EQ(planted, expected);
  const auto levels = std::find(planted.begin(), planted.end(), "  " + kWc + "SECLEVEL.DAT");
  ASSERT_NE(levels, planted.end());
  ASSERT_NE(levels + 1, planted.end());
  // Not what the user file's step would count.
  EXPECT_EQ(levels[1], "      rewritten");
}

TEST_F(PlanStepsTest, ListCheckNamesEachFilesOwnList) {
  const std::string refused = "Cannot update " + kWm + "ECHO.CFG (listed in " + kWc + "TNET.LST): its backup name " +
                              kWm + "ECHO.bkz is " + kWm + "ECHO.BKZ, the backup name of " + kWm + "ECHO.BBS (listed in " +
                              kWm + "AREAS.LST)";
  for (const bool leftovers : {false, true}) {
    SCOPED_TRACE(leftovers ? "leftovers planted" : "no leftovers");
    if (leftovers) PlantLeftovers();
    const std::optional<RunProblem> collision = ListCollision();
    ASSERT_TRUE(collision.has_value());
    EXPECT_EQ(collision->message, refused);
  }
}

// A step that fails counting what changes in its file stops the preview with a value,
// not a throw; a preview without counts does not read the file through.
TEST_F(PlanStepsTest, PreviewWhoseCountFailsSaysTheRunWouldStop) {
  class CountFails : public DosFiles {
   public:
    bool armed = false;
    using DosFiles::OpenText;
    std::optional<TextReader> OpenText(std::string_view name, int& error) override {
      if (armed && name == kWm + "AREAS.BBS") ThrowSystemFailure(EIO, FailureSite::kRead, std::string(name));
      return DosFiles::OpenText(name, error);
    }
  };
  CountFails files;
  BoardRun run(files);
  Read(run);
  DosFiles::Hold hold(files);
  const std::unique_ptr<const Plan> plan = testing::PlanFor(run);
  files.armed = true;
  const std::string failure = "Cannot read " + kWm + "AREAS.BBS: Input/output error";
  const RunPreview preview = PreviewRun(*plan, files);
  ASSERT_TRUE(preview.stopped.has_value());
  EXPECT_EQ(preview.stopped->message, failure);
  EXPECT_EQ(PreviewLines(preview), (std::vector<std::string>{"The run would stop before any change:", "  " + failure}));
  const RunPreview uncounted = PreviewRun(*plan, files, false);
  EXPECT_FALSE(uncounted.stopped.has_value());
  EXPECT_FALSE(uncounted.files.empty());
}

// Two host files that DOS takes for one leftover's name: the run stops before its first
// change and names both; a single leftover in another case is only a leftover.
TEST_F(PlanStepsTest, LeftoverSpelledTwiceOnTheHostStopsTheRunBeforeAnyChange) {
  testing::WriteText(board_.HostPath(kWc + "CONFDESC.$$$"), "left over\r\n");
  testing::WriteText(board_.HostPath(kWc) / "confdesc.$$$", "another\r\n");
  testing::WriteText(board_.HostPath(kWc) / "makewild.$$$", "left over\r\n");
  DosFiles files;
  BoardRun run(files);
  Read(run);
  DosFiles::Hold hold(files);
  const std::unique_ptr<const Plan> plan = testing::PlanFor(run);
  const OwnFiles own = run.own_files();
  const auto writable = [&files](const std::filesystem::path& directory) { return files.HostDirectoryWritable(directory); };
  const RunProblems problems = FindPlanProblems(files, *plan, {own.configuration, own.log, run.error_file}, writable, 10);
  ASSERT_EQ(problems.size(), 1u);
  const std::string& said = problems[0].message;
  EXPECT_TRUE(said.starts_with(kWc + "CONFDESC.$$$ is more than one file on the host (CONFDESC.$$$, confdesc.$$$ in "))
      << said;
  EXPECT_TRUE(said.ends_with("), one name to DOS; move away the ones the board does not need and start again")) << said;
}

}  // namespace
}  // namespace talvorn
