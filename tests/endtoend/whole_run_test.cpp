// A whole run in-process: the operator deletes one conference, clears one and moves two
// in front of another, then processes. Every file of the board is checked against an
// expectation built from the sample board's own description and the files as they were
// before the run, never from the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/confdesc_layout.h"
#include "app/list/run_sequence.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "sample_board.h"
#include "support/fault_files.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

using sample::ReadBytes;
namespace fs = std::filesystem;

constexpr int kConferences = 14;
// OperatorKeys() walks right from here to kCleared and then to the first of kMoved, so these must
// stay in ascending order, and kMoved must be consecutive numbers. Otherwise its step counts turn
// negative or the tags land on the wrong conferences.
constexpr int kDeleted = 3;
constexpr int kCleared = 5;
const std::vector<int> kMoved = {8, 9};  // in tag order
constexpr int kInsertBefore = 1;

// What the operator's edits mean, worked out by hand: the new order of old numbers.
struct Outcome {
  std::vector<int> order;            // old numbers in the new order, deleted ones left out
  std::map<int, int> new_number;     // old -> new, for every conference not deleted
  // A cleared conference is not kept here although it still has a place in `order` and an entry in
  // `new_number`: its slot survives, but references to it are expected to vanish as for a deleted
  // one. The range check also makes the `at()` in Found() succeed for numbers outside the board.
  bool Kept(int old) const { return old != kDeleted && old != kCleared && old >= 0 && old < kConferences; }
  std::optional<int> Found(int old) const {
    if (!Kept(old)) return std::nullopt;
    return new_number.at(old);
  }
};

// Builds the order in two steps, move first and delete second, so that numbers are given out over
// the final list without gaps. With the constants above the order is 0 8 9 1 2 4 5 6 7 10 11 12
// 13: thirteen conferences, where old 8 becomes 1, old 1 becomes 3 and old 5 becomes 6.
Outcome ExpectedOutcome() {
  Outcome outcome;
  std::vector<int> order;
  for (int n = 0; n < kConferences; ++n) {
    // Moved conferences are skipped at their old place and enter only in front of kInsertBefore.
    // That number must not be among kMoved itself, or the insertion below would never be reached.
    if (std::find(kMoved.begin(), kMoved.end(), n) != kMoved.end()) continue;
    if (n == kInsertBefore) order.insert(order.end(), kMoved.begin(), kMoved.end());
    order.push_back(n);
  }
  for (int old : order) {
    if (old == kDeleted) continue;
    outcome.new_number[old] = static_cast<int>(outcome.order.size());
    outcome.order.push_back(old);
  }
  return outcome;
}

// The keys assume the highlight starts on conference 0 and that delete, clear and tag each advance
// it by one; the "- 1" in the step counts allows for that advance. From 3 to 5 this takes one step
// right, from 5 to 8 two.
std::vector<KeyWord> OperatorKeys() {
  std::vector<KeyWord> keys;
  auto right = [&](int times) { keys.insert(keys.end(), static_cast<size_t>(times), kKeyRight); };
  right(kDeleted);                 // highlight on conference 3
  keys.push_back(0x2000);          // Alt-D; the highlight moves on to 4
  right(kCleared - kDeleted - 1);  // conference 5
  keys.push_back(0x2E00);          // Alt-C; on to 6
  right(kMoved[0] - kCleared - 1);  // conference 8
  keys.push_back(kKeySpace);       // tag 1; on to 9
  keys.push_back(kKeySpace);       // tag 2; on to 10
  keys.push_back(kKeyHome);
  right(kInsertBefore);
  keys.push_back(0x1700);          // Alt-I: move the tags in front of conference 1
  keys.push_back(kKeyF10);
  keys.push_back(kKeyEnter);       // "Process is complete!"
  return keys;
}

std::string ZeroPadded(int n) {
  std::string text = std::to_string(n);
  // The min keeps the unsigned subtraction from wrapping when the number has more than three
  // digits: 7 gives "007", 1000 stays "1000".
  return std::string(3 - std::min<size_t>(3, text.size()), '0') + text;
}

// Strips spaces and control characters at both ends. The casts matter where char is signed: bytes
// from 128 up would otherwise compare as negative and be stripped as if they were blanks.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::string> Lines(const fs::path& path) {
  const std::string text = testing::ReadText(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // Text after the last CR LF fails the test here and is left out of the result, so a missing
    // line end shows up even if the other lines match. An empty file gives no lines and no
    // failure.
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF: " << path;
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Where the first run of digits of a line starts and ends.
std::pair<size_t, size_t> DigitRun(const std::string& text) {
  // The text must contain a digit: without one, `start` is npos, and a caller's substr() from
  // there throws. For "  NETMAIL 012" the result is 10 and 13, the end being one past the last
  // digit.
  const size_t start = text.find_first_of("0123456789");
  const size_t end = text.find_first_not_of("0123456789", start);
  return {start, end == std::string::npos ? text.size() : end};
}

// The number's text as the mail files write it: with zeros to three digits when the old
// field had more than one digit and began with 0, else plain.
std::string NumberText(const std::string& old_field, int new_number) {
  // Old "08" with new number 1 gives "001", old "8" gives "1", and a lone "0" counts as plain.
  return old_field.size() > 1 && old_field[0] == '0' ? ZeroPadded(new_number) : std::to_string(new_number);
}

// The whole run happens in SetUp(), so each test gets its own board and its own run, and the test
// bodies only compare files and recorded results. The fixed seed is there to give them the same
// board.
class WholeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::BoardDescription layout;
    layout.conferences = kConferences;
    layout.users = 40;
    layout.security_levels = 4;
    layout.message_dirs = 2;
    layout.seed = 7;
    board_ = sample::MakeSampleBoard(dir_.path(), layout);
    // These copies must be taken before RunTalvorn(), which rewrites the files in place under the
    // same names. The tests patch them into expectations and also compare them with the .BKZ
    // files.
    for (const char* name : {"CONFDESC.DAT", "MAKEWILD.DAT", "NODEINFO.DAT", "SECLEVEL.DAT", "ALLUSERS.DAT"}) {
      before_[name] = ReadBytes(board_.HostPath(board_.wildcat_dir + name));
    }
    before_["GOMAIL.DAT"] = ReadBytes(board_.HostPath(board_.gomail_dir + "GOMAIL.DAT"));
    before_["AREAS.BBS"] = ReadBytes(board_.HostPath(board_.mailer_dir + "AREAS.BBS"));
    before_["WM.CFG"] = ReadBytes(board_.HostPath(board_.wildmail_dir + "WM.CFG"));
    before_["TNET.CFG"] = ReadBytes(board_.HostPath(board_.wildcat_dir + "TNET.CFG"));
    before_["TOMCAT.CFG"] = ReadBytes(board_.HostPath(board_.wildcat_dir + "TOMCAT.CFG"));

    testing::TestRun run(dir_.path(), OperatorKeys());
    run.state.run.program_path = board_.program_path;
    // The run object is local to SetUp(), so whatever the tests need from its console and state is
    // copied into members before it goes out of scope.
    exit_code_ = RunTalvorn(run.state);
    closing_row_ = run.console.last().RowText(1);
    keys_left_ = run.console.keys_left();
    error_file_exists_ = fs::exists(run.state.run.error_file);
  }

  fs::path Wc(const std::string& name) const { return board_.HostPath(board_.wildcat_dir + name); }

  testing::TempDir dir_;
  sample::SampleBoard board_;
  std::map<std::string, std::vector<uint8_t>> before_;
  Outcome outcome_ = ExpectedOutcome();
  int exit_code_ = -1;
  std::string closing_row_;
  size_t keys_left_ = 0;
  bool error_file_exists_ = false;
};

TEST_F(WholeRunTest, EndsNormallyWithoutErrors) {
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(keys_left_, 0u);
  EXPECT_EQ(closing_row_.substr(0, 31), "Thanks for using Talvorn v3.09!");
  EXPECT_FALSE(error_file_exists_);
}

TEST_F(WholeRunTest, ConferenceDefinitionsFollowTheNewOrder) {
  const auto& old_file = before_["CONFDESC.DAT"];
  const auto new_file = ReadBytes(Wc("CONFDESC.DAT"));
  // Stops the test on a wrong size, since the loop below forms iterators into the new file for
  // every expected record: thirteen of them, one fewer than before.
  ASSERT_EQ(new_file.size(), outcome_.order.size() * confdesc::kRecordSize);
  for (size_t k = 0; k < outcome_.order.size(); ++k) {
    const int old = outcome_.order[k];
    std::vector<uint8_t> expected(old_file.begin() + old * confdesc::kRecordSize,
                                  old_file.begin() + (old + 1) * confdesc::kRecordSize);
    // The record travels with its conference and only the number field is set to the new position.
    // Comparing whole records also catches a change to any other byte.
    PutU16(expected, confdesc::kNumberOffset, static_cast<uint16_t>(k));
    // Clearing replaces the name alone; the rest of the old record is expected to survive. Here
    // this applies to record 6, old conference 5.
    if (old == kCleared) PutLengthPrefixed(expected, confdesc::kNameOffset, confdesc::kNameMax, "Cleared by Talvorn v3.0!");
    const std::vector<uint8_t> actual(new_file.begin() + k * confdesc::kRecordSize,
                                      new_file.begin() + (k + 1) * confdesc::kRecordSize);
    EXPECT_EQ(actual, expected) << "record " << k << " (old conference " << old << ")";
  }
  EXPECT_EQ(ReadBytes(Wc("CONFDESC.BKZ")), old_file);
}

// A rebuilt bit set: each conference's bit moves to its new number; cleared and deleted
// conferences' bits are gone.
std::vector<uint8_t> ExpectedSet(const Outcome& outcome, const std::vector<bool>& old_bits) {
  // The set has a fixed size whatever the number of conferences, so bits past the last new number
  // are expected to be zero.
  std::vector<uint8_t> set(kConferenceBitSetSize, 0);
  for (int old = 0; old < static_cast<int>(old_bits.size()); ++old) {
    if (!old_bits[static_cast<size_t>(old)] || !outcome.Kept(old)) continue;
    const int n = outcome.new_number.at(old);
    // Old conference 10 becomes 9, so its bit goes to byte 1 with mask 0x02.
    set[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
  }
  return set;
}

// There is no bounds check: offset + size must lie within `bytes`.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Overwrites in place and never grows `bytes`, so `part` must fit between `offset` and the end.
void Splice(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& part) {
  std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST_F(WholeRunTest, BoardConfigurationNodeAndSecurityLevels) {
  std::vector<bool> board_active;
  std::vector<bool> node_active;
  for (const auto& conference : board_.conferences) {
    board_active.push_back(conference.active_on_board);
    node_active.push_back(conference.active_on_node);
  }
  // Each expectation starts as a copy of the old file with only the conference fields patched, so
  // a stray change anywhere else in the file fails the comparison too.
  auto makewild = before_["MAKEWILD.DAT"];
  PutU16(makewild, makewild::kConferenceCountOffset, static_cast<uint16_t>(outcome_.order.size()));
  Splice(makewild, makewild::kActiveConferencesOffset, ExpectedSet(outcome_, board_active));
  EXPECT_EQ(ReadBytes(Wc("MAKEWILD.DAT")), makewild);

  auto node = before_["NODEINFO.DAT"];
  Splice(node, nodeinfo::kActiveConferencesOffset, ExpectedSet(outcome_, node_active));
  EXPECT_EQ(ReadBytes(Wc("NODEINFO.DAT")), node);

  auto levels = before_["SECLEVEL.DAT"];
  // Confirms that the file holds exactly the described levels, so that the splices below stay
  // inside it.
  ASSERT_EQ(levels.size(), board_.security_levels.size() * seclevel::kRecordSize);
  for (size_t i = 0; i < board_.security_levels.size(); ++i) {
    Splice(levels, i * seclevel::kRecordSize + seclevel::kLevelConferencesOffset,
           ExpectedSet(outcome_, board_.security_levels[i].conferences));
  }
  EXPECT_EQ(ReadBytes(Wc("SECLEVEL.DAT")), levels);
}

TEST_F(WholeRunTest, UserFileIsRebuiltWithEveryUsersConferencesRenumbered) {
  const auto& old_file = before_["ALLUSERS.DAT"];
  // The record length depends on the number of conferences, so deleting one changes it for the
  // whole file. Old and new records must therefore be located with their own lengths; the extra
  // record in the size check is the header.
  const size_t old_length = allusers::RecordLength(kConferences);
  const size_t new_length = allusers::RecordLength(static_cast<unsigned>(outcome_.order.size()));
  const auto new_file = ReadBytes(Wc("ALLUSERS.DAT"));
  ASSERT_EQ(new_file.size(), (board_.users.size() + 1) * new_length);

  // The header is a full record as well: the old one cut to the new length, with its record length
  // field updated.
  auto header = Slice(old_file, 0, new_length);
  PutU32(header, allusers::kHeaderRecordLengthOffset, static_cast<uint32_t>(new_length));
  EXPECT_EQ(Slice(new_file, 0, new_length), header);

  for (size_t u = 0; u < board_.users.size(); ++u) {
    const sample::User& user = board_.users[u];
    // A deleted user's record is expected to be just this: the old bytes cut to the new length,
    // with its conference data not renumbered.
    auto expected = Slice(old_file, (u + 1) * old_length, new_length);
    if (!user.deleted) {
      Splice(expected, allusers::kConferenceSet1Offset, ExpectedSet(outcome_, user.set1));
      Splice(expected, allusers::kConferenceSet2Offset, ExpectedSet(outcome_, user.set2));
      const auto current = outcome_.Found(user.current_conference);
      // A user whose current conference was deleted or cleared is put in conference 0.
      PutU16(expected, allusers::kCurrentConferenceOffset, static_cast<uint16_t>(current.value_or(0)));
      for (size_t k = 0; k < outcome_.order.size(); ++k) {
        // The four-byte values follow the new order, so slot 1 takes the value of old conference
        // 8. Unlike the bit sets, the cleared conference keeps its value, at slot 6.
        PutU32(expected, allusers::kConferenceValuesOffset + 4 * k,
               user.values[static_cast<size_t>(outcome_.order[k])]);
      }
    }
    EXPECT_EQ(Slice(new_file, (u + 1) * new_length, new_length), expected)
        << "user record " << u + 1 << (user.deleted ? " (deleted)" : "");
  }
  EXPECT_EQ(ReadBytes(Wc("ALLUSERS.BKZ")), old_file);
}

TEST_F(WholeRunTest, MessageFilesCarryTheirConferencesNewNumbers) {
  std::set<fs::path> expected_files;
  for (int old = 0; old < kConferences; ++old) {
    const sample::Conference& conference = board_.conferences[static_cast<size_t>(old)];
    const auto number = outcome_.Found(old);
    // Files of the deleted and the cleared conference are not expected at all, so any that remain
    // make the directory comparison at the end fail.
    if (!number) continue;
    const std::string digits = ZeroPadded(*number);
    for (const std::string kind : {"DAT", "DIA", "IX", "CRC", "ORIGIN"}) {
      if (kind == "CRC" && !conference.crc_file) continue;
      const std::string name = kind == "ORIGIN" ? "ORIGIN." + digits : "MSG" + digits + "." + kind;
      const fs::path path = board_.HostPath(conference.message_path + name);
      expected_files.insert(path);
      // The content is that made for the old number, which shows that the right file was renamed:
      // MSG001.DAT must hold what old conference 8 had, not what old conference 1 had.
      EXPECT_EQ(testing::ReadText(path), sample::SampleBoard::MessageFileContent(old, kind)) << path;
    }
  }
  std::set<fs::path> actual_files;
  for (const auto& conference : board_.conferences) {
    for (const auto& entry : fs::directory_iterator(board_.HostPath(conference.message_path))) {
      if (!testing::IsRunBookkeeping(entry.path())) actual_files.insert(entry.path());
    }
  }
  EXPECT_EQ(actual_files, expected_files) << "no other file, temporary names included, is left";
}

TEST_F(WholeRunTest, AreasBbsLinesCarryNewNumbersAndLoseVanishedConferences) {
  std::vector<std::string> expected = {board_.areas_header};
  for (const auto& line : board_.areas_lines) {
    const std::string trimmed = Trim(line.text);
    if (line.conference < 0) {
      expected.push_back(trimmed);
      continue;
    }
    const auto number = outcome_.Found(line.conference);
    if (!number) continue;
    size_t digits = 0;
    while (digits < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[digits]))) ++digits;
    // Only the leading digits change; the rest of the trimmed line must come through as it was.
    expected.push_back(NumberText(trimmed.substr(0, digits), *number) + trimmed.substr(digits));
  }
  EXPECT_EQ(Lines(board_.HostPath(board_.mailer_dir + "AREAS.BBS")), expected);
  EXPECT_EQ(ReadBytes(board_.HostPath(board_.mailer_dir + "AREAS.BKZ")), before_["AREAS.BBS"]);
}

TEST_F(WholeRunTest, NetmailLinesAreRenumberedOrCommentedOut) {
  std::vector<std::string> expected;
  for (const auto& line : board_.wm_lines) {
    const std::string trimmed = Trim(line.text);
    if (line.conference < 0) {
      expected.push_back(trimmed);
      continue;
    }
    const auto number = outcome_.Found(line.conference);
    if (!number) {
      // Unlike AREAS.BBS, where such a line is dropped, a line whose conference is gone stays here
      // as a comment.
      expected.push_back("; " + trimmed);
      continue;
    }
    const auto [start, end] = DigitRun(trimmed);
    // The line is rebuilt from scratch with a fixed indent, so anything that stood after the
    // number is not expected to survive.
    expected.push_back("  NETMAIL " + NumberText(trimmed.substr(start, end - start), *number));
  }
  EXPECT_EQ(Lines(board_.HostPath(board_.wildmail_dir + "WM.CFG")), expected);
  EXPECT_EQ(ReadBytes(board_.HostPath(board_.wildmail_dir + "WM.BKZ")), before_["WM.CFG"]);
}

TEST_F(WholeRunTest, TNetBlocksAndTomCatLinesFollowTheirConferences) {
  std::vector<std::string> expected;
  const auto& tnet = board_.tnet_lines;
  for (size_t i = 0; i < tnet.size(); ++i) {
    if (tnet[i].conference < 0) {
      expected.push_back(tnet[i].text);
      continue;
    }
    const auto number = outcome_.Found(tnet[i].conference);
    if (number) {
      const std::string& conf = tnet[i].text;
      const auto [start, end] = DigitRun(conf);
      const std::string field = conf.substr(start, end - start);
      std::string text = field.size() > 1 && field[0] == '0' ? ZeroPadded(*number) : std::to_string(*number);
      // The number is right-aligned in three columns: a plain 9 becomes "  9", while a zero-padded
      // field already has its width.
      if (text.size() < 3) text = std::string(3 - text.size(), ' ') + text;
      expected.push_back(conf.substr(0, start) + text + conf.substr(end));
    }
    // The four lines after a conference line belong to its block and are kept or dropped with it.
    // The index then skips them, so they are not examined as lines of their own.
    for (size_t k = 1; k <= 4 && i + k < tnet.size(); ++k) {
      if (number) expected.push_back(tnet[i + k].text);
    }
    i += 4;
  }
  EXPECT_EQ(Lines(Wc("TNET.CFG")), expected);
  EXPECT_EQ(ReadBytes(Wc("TNET.BKZ")), before_["TNET.CFG"]);

  expected.clear();
  for (const auto& line : board_.tomcat_lines) {
    if (line.conference < 0) {
      expected.push_back(line.text);
      continue;
    }
    const auto number = outcome_.Found(line.conference);
    if (!number) continue;
    const auto [start, end] = DigitRun(line.text);
    // TOMCAT.CFG numbers are written plain, without zeros or padding, even where the old field had
    // them.
    expected.push_back(line.text.substr(0, start) + std::to_string(*number) + line.text.substr(end));
  }
  EXPECT_EQ(Lines(Wc("TOMCAT.CFG")), expected);
  EXPECT_EQ(ReadBytes(Wc("TOMCAT.BKZ")), before_["TOMCAT.CFG"]);
}

TEST_F(WholeRunTest, GoMailIsLeftAloneWhenWildMailIsTheMailer) {
  EXPECT_EQ(ReadBytes(board_.HostPath(board_.gomail_dir + "GOMAIL.DAT")), before_["GOMAIL.DAT"]);
}

TEST_F(WholeRunTest, ActionLogReportsTheRun) {
  std::vector<std::string> expected = {std::string(78, '-')};
  const auto log = Lines(board_.program_dir / "TALVORN.LOG");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], expected[0]);
  // rfind() with position 0 is a prefix test, so the remainder of this line is left unchecked.
  EXPECT_EQ(log[1].rfind("Talvorn v3.09", 0), 0u);
  EXPECT_EQ(log[2], "Date: 12/16/2026");
  expected = {"", "Deletions:", "", "Conference: " + std::to_string(kDeleted) + " DELETED!", "", "Clearings:", ""};
  const int cleared_new = outcome_.new_number.at(kCleared);
  expected.push_back(" Conference: " + std::to_string(cleared_new) + "  CLEARED!");
  // The cleared conference gets an extra line only if its number changed, as it does here from 5
  // to 6.
  if (cleared_new != kCleared) {
    expected.push_back("  -  New Conf: " + std::to_string(cleared_new) + "  |  Old Conf: " + std::to_string(kCleared));
  }
  expected.insert(expected.end(), {"", "Changes:", ""});
  for (size_t k = 0; k < outcome_.order.size(); ++k) {
    const int old = outcome_.order[k];
    // Conferences that keep their number are not listed, and the cleared one was already reported
    // above. That leaves eleven lines here, since only conference 0 stays where it was.
    if (old != kCleared && old != static_cast<int>(k)) {
      expected.push_back("  -  New Conf: " + std::to_string(k) + "  |  Old Conf: " + std::to_string(old));
    }
  }
  // Compares everything after the three heading lines at once, so extra or reordered lines fail as
  // well.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()), expected);
}

}  // namespace
}  // namespace talvorn
