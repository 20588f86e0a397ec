#include "bbsfiles/message_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "bbs_fixture.h"

namespace talvorn::testing {
namespace {

namespace fs = std::filesystem;

// Every file of a message directory: name -> content.
using Listing = std::map<std::string, std::string>;

std::string Padded(int number) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// The five names of conference `number`, by kind.
std::map<std::string, std::string> FileNames(int number) {
  const std::string d = Padded(number);
  return {{"DAT", "MSG" + d + ".DAT"}, {"DIA", "MSG" + d + ".DIA"}, {"IX", "MSG" + d + ".IX"},
          {"CRC", "MSG" + d + ".CRC"}, {"ORIGIN", "ORIGIN." + d}};
}

sample::BoardDescription MessageBoard(int conferences = 12) {
  sample::BoardDescription layout = SmallBoard();
  layout.conferences = conferences;
  layout.users = 3;
  layout.message_files = true;
  return layout;
}

struct MessageBaseRun {
  explicit MessageBaseRun(const sample::BoardDescription& layout = MessageBoard()) : fixture(layout) {
    fixture.LoadSnapshotAndList();
    for (const sample::Conference& conference : fixture.board.conferences) dirs.insert(conference.message_path);
  }

  fs::path Dir(const std::string& dos_dir) const { return fixture.board.HostPath(dos_dir); }

  std::map<std::string, Listing> ListAll() const {
    std::map<std::string, Listing> all;
    for (const std::string& dir : dirs) {
      Listing& listing = all[dir];
      // The run's undo data (erased files kept aside) is no file of the board.
      for (const auto& file : fs::directory_iterator(Dir(dir))) {
        if (file.is_regular_file()) listing[file.path().filename().string()] = ReadText(file.path());
      }
    }
    return all;
  }

  // Each conference's files as they lie now under its old number, by kind.
  std::vector<std::map<std::string, std::string>> FilesByConference() const {
    std::vector<std::map<std::string, std::string>> files;
    for (size_t n = 0; n < fixture.board.conferences.size(); ++n) {
      auto& kinds = files.emplace_back();
      for (const auto& [kind, name] : FileNames(static_cast<int>(n))) {
        const fs::path path = Dir(fixture.board.conferences[n].message_path) / name;
        if (fs::exists(path)) kinds[kind] = ReadText(path);
      }
    }
    return files;
  }

  // Runs the step and checks every message directory: exactly the files of conferences
  // that keep their messages, under their new numbers, with their old content.
  void RunAndCheck(const std::function<void(ConferenceList&)>& edit) {
    edit(fixture.bbs.run.conferences);
    const Expected expected = ExpectedNumbering(fixture.bbs.run.conferences);
    const auto files = FilesByConference();
    std::map<std::string, Listing> want;
    for (const std::string& dir : dirs) want[dir];
    for (int k = 0; k < expected.count; ++k) {
      const int old_number = expected.old_of_new[k];
      if (expected.Cleared(old_number)) continue;
      Listing& listing = want[fixture.board.conferences[old_number].message_path];
      const auto names = FileNames(k);
      for (const auto& [kind, content] : files[old_number]) listing[names.at(kind)] = content;
    }

    fixture.bbs.RunStep(MessageBaseUpdateStep());

    EXPECT_EQ(ListAll(), want);
    EXPECT_EQ(fixture.bbs.front.frames, ExpectedFrames(expected));
    EXPECT_EQ(fixture.bbs.front.steps_open, 0);
  }

  std::vector<ProgressFrame> ExpectedFrames(const Expected& expected) const {
    const std::string title = "Updating Message Base Files";
    std::vector<ProgressFrame> frames;
    std::vector<ProgressFrame> second;
    for (const ConferenceEntry& entry : fixture.bbs.run.conferences) {
      const std::string conf = "Conf: " + entry.Name;
      const int new_number = expected.NewOf(entry.OldNumber);
      if (entry.Deleted || entry.Cleared) {
        frames.push_back({title, "Updating Deletions/Clearings", conf});
      } else if (new_number != entry.OldNumber) {
        frames.push_back({title, "Creating TEMP Files", conf});
        second.push_back({title, "Renaming TEMP Files", conf});
      }
    }
    frames.insert(frames.end(), second.begin(), second.end());
    return frames;
  }

  BoardFixture fixture;
  std::set<std::string> dirs;
};

class MessageBase : public ::testing::TestWithParam<Scenario> {};

TEST_P(MessageBase, FilesFollowTheirConferences) {
  MessageBaseRun run;
  run.RunAndCheck(GetParam().edit);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MessageBase, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return info.param.name; });

// Missing files are passed over, in the erase pass and in both rename passes.
TEST(MessageBaseFiles, MissingFilesArePassedOver) {
  MessageBaseRun run;
  const auto remove = [&](int conference, const std::string& kind) {
    fs::remove(run.Dir(run.fixture.board.conferences[conference].message_path) / FileNames(conference).at(kind));
  };
  remove(2, "CRC");     // moved
  remove(2, "ORIGIN");
  remove(3, "DAT");     // cleared
  remove(4, "CRC");     // deleted
  for (const std::string kind : {"DAT", "DIA", "IX", "CRC", "ORIGIN"}) remove(7, kind);  // moved, none at all
  run.RunAndCheck([](ConferenceList& l) {
    MarkCleared(l, 3);
    MarkDeleted(l, 4);
    MoveBefore(l, {7, 2}, 0);
  });
}

// Names left by an interrupted run under a temporary or final target name give way.
// A file at a name the step expects to be free (a stale plan, a file made behind the
// program's back) stops the step, naming it; it never costs the file that holds it.
TEST(MessageBaseFiles, OccupiedTargetNamesStopTheStep) {
  MessageBaseRun run;
  const auto& conferences = run.fixture.board.conferences;
  // Conference 2 becomes 1 and conference 1 becomes 2.
  const fs::path leftover = run.Dir(conferences[2].message_path) / "MSG001.$AT";
  sample::WriteBytes(leftover, {'o', 'l', 'd'});
  MoveBefore(run.fixture.bbs.run.conferences, {2}, 1);
  const std::unique_ptr<const Plan> plan = PlanFor(run.fixture.bbs.run);
  SilentProgress progress;
  const MaybeStop stop = MessageBaseUpdateStep().Run(*plan, run.fixture.bbs.run.files, progress);
  ASSERT_TRUE(stop) << "the step went on";
  EXPECT_NE(stop->message.find("MSG001.$AT already exists"), std::string::npos) << stop->message;
  EXPECT_EQ(ReadText(leftover), "old");
}

TEST(MessageBaseFiles, DeletingOneOfFour) {
  sample::BoardDescription layout = MessageBoard(4);
  layout.message_dirs = 1;
  MessageBaseRun run(layout);
  const fs::path dir = run.Dir("C:\\WC30\\MSGS1\\");
  const std::string untouched = ReadText(dir / "MSG000.DAT");
  run.RunAndCheck([](ConferenceList& l) { MarkDeleted(l, 1); });
  EXPECT_EQ(ReadText(dir / "MSG000.DAT"), untouched);
  EXPECT_EQ(ReadText(dir / "MSG001.DAT"), sample::SampleBoard::MessageFileContent(2, "DAT"));
  EXPECT_EQ(ReadText(dir / "ORIGIN.002"), sample::SampleBoard::MessageFileContent(3, "ORIGIN"));
  EXPECT_FALSE(fs::exists(dir / "MSG003.DAT"));
}

// Numbers of three digits and the zero-padded ones below 100 side by side.
TEST(MessageBaseFiles, NumbersKeepThreeDigits) {
  sample::BoardDescription layout = MessageBoard(103);
  layout.message_dirs = 1;
  MessageBaseRun run(layout);
  run.RunAndCheck([](ConferenceList& l) {
    MarkDeleted(l, 0);
    MarkCleared(l, 50);
    MoveBefore(l, {5}, 101);
  });
  EXPECT_TRUE(fs::exists(run.Dir("C:\\WC30\\MSGS1\\") / "MSG100.DAT"));
  EXPECT_TRUE(fs::exists(run.Dir("C:\\WC30\\MSGS1\\") / "ORIGIN.004"));
}

}  // namespace
}  // namespace talvorn::testing
