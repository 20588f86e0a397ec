// The sample board maker: the files it writes agree with the description it returns and
// with the record layouts, the same seed gives the same bytes, and the bytes the program
// does not interpret are non-zero and varied.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/confdesc_layout.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "sample_board.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using sample::BoardDescription;
using sample::MakeSampleBoard;
using sample::NumberedLine;
using sample::ReadBytes;
using sample::SampleBoard;
using testing::ReadText;
using testing::TempDir;

// A view into the file's bytes, not a copy, so the vector must outlive it. subspan does not check
// its range: callers first assert the file size, or use an index known to lie within the file.
std::span<const uint8_t> Record(const std::vector<uint8_t>& bytes, size_t index, size_t length) {
  return std::span<const uint8_t>(bytes).subspan(index * length, length);
}

// Bits count from the lowest of each byte: conference 11 is bit 3 of the second byte, mask 0x08.
bool Bit(std::span<const uint8_t> record, size_t set_offset, size_t n) {
  return (record[set_offset + n / 8] >> (n % 8)) & 1;
}

// The set's bits agree with the description, and every bit beyond it is clear.
void ExpectBits(std::span<const uint8_t> record, size_t set_offset, const std::vector<bool>& expected,
                const std::string& what) {
  // The loop runs to the limit of the set, not to the end of the description, so a stray bit past
  // the last conference is caught. A failing ASSERT leaves only this helper; the calling test goes
  // on.
  for (size_t n = 0; n < kConferenceBitSetLimit; ++n) {
    const bool want = n < expected.size() && expected[n];
    ASSERT_EQ(Bit(record, set_offset, n), want) << what << ", conference " << n;
  }
}

// Picks one flag of the conferences through a member pointer. The range may be smaller than the
// number of conferences, as with 40 of 50 in a later test, but not larger, as the index is
// unchecked.
std::vector<bool> Flags(const SampleBoard& board, size_t range, bool sample::Conference::*flag) {
  std::vector<bool> flags;
  for (size_t n = 0; n < range; ++n) flags.push_back(board.conferences[n].*flag);
  return flags;
}

// Cuts at CR LF and requires the last line to end in it too. "a\r\n\r\nb\r\n" gives "a", "" and
// "b"; an empty file gives no lines. A tail without CR LF fails the test and is left out of the
// result.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at the end of the file";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> Texts(const std::vector<NumberedLine>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

// Every file of the board by its path under the root.
std::map<std::string, std::vector<uint8_t>> AllFiles(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Keys are relative to the root, so boards made in different temporary directories can be
    // compared entry by entry.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
  }
  return files;
}

// Makes a fresh default board for each test that uses it. The directory is declared before the
// board because the board's initializer needs its path, and it is removed only after the board
// object is gone.
class SampleBoardTest : public ::testing::Test {
 protected:
  TempDir dir;
  SampleBoard board = MakeSampleBoard(dir.path(), BoardDescription{});
  fs::path Host(const std::string& name) const { return board.HostPath(board.wildcat_dir + name); }
};

TEST_F(SampleBoardTest, ConfDescHoldsOneNumberedRecordPerConference) {
  const auto bytes = ReadBytes(Host("CONFDESC.DAT"));
  // An ASSERT, because the loop below indexes both the records and the descriptions by this count.
  ASSERT_EQ(board.conferences.size(), 60u);
  ASSERT_EQ(bytes.size(), 60 * confdesc::kRecordSize);
  std::set<std::string> names;
  for (size_t i = 0; i < board.conferences.size(); ++i) {
    const auto record = Record(bytes, i, confdesc::kRecordSize);
    const auto& conference = board.conferences[i];
    EXPECT_EQ(GetLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax), conference.name);
    EXPECT_EQ(GetLengthPrefixed(record, confdesc::kMessagePathOffset, confdesc::kMessagePathMax),
              conference.message_path);
    // The stored number equals the record's position, so a conference can be found by index or by
    // number alike.
    EXPECT_EQ(GetU16(record, confdesc::kNumberOffset), i);
    EXPECT_FALSE(conference.name.empty());
    EXPECT_LE(conference.name.size(), confdesc::kNameMax);
    // The message directories are dealt out in turn: conferences 0, 1 and 2 get MSGS1, MSGS2 and
    // MSGS3, and conference 3 is back at MSGS1.
    EXPECT_EQ(conference.message_path, "C:\\WC30\\MSGS" + std::to_string(i % 3 + 1) + "\\");
    names.insert(conference.name);
  }
  // The set swallows duplicates, so two conferences with the same name would leave it smaller than
  // the list.
  EXPECT_EQ(names.size(), board.conferences.size()) << "names repeat";
}

TEST_F(SampleBoardTest, MakewildAndNodeInfoCarryCountPathsAndActiveSets) {
  const auto makewild = ReadBytes(Host("MAKEWILD.DAT"));
  // The default board has two records here, but only the first is read for fields; the filler test
  // covers the second.
  ASSERT_EQ(makewild.size(), 2 * makewild::kRecordSize);
  const auto first = Record(makewild, 0, makewild::kRecordSize);
  EXPECT_EQ(GetLengthPrefixed(first, makewild::kUserPathOffset, makewild::kUserPathMax), "C:\\WC30\\");
  EXPECT_EQ(GetLengthPrefixed(first, makewild::kNodeInfoPathOffset, makewild::kNodeInfoPathMax), "C:\\WC30\\");
  EXPECT_EQ(GetU16(first, makewild::kConferenceCountOffset), 60);
  EXPECT_EQ(board.conference_count, 60);
  const auto board_active = Flags(board, 60, &sample::Conference::active_on_board);
  ExpectBits(first, makewild::kActiveConferencesOffset, board_active, "MAKEWILD.DAT");

  const auto nodeinfo = ReadBytes(Host("NODEINFO.DAT"));
  ASSERT_EQ(nodeinfo.size(), 2 * nodeinfo::kRecordSize);
  const auto node_active = Flags(board, 60, &sample::Conference::active_on_node);
  ExpectBits(Record(nodeinfo, 0, nodeinfo::kRecordSize), nodeinfo::kActiveConferencesOffset, node_active,
             "NODEINFO.DAT");

  // The bounds keep both sets mixed. If all conferences were active, or none, code that ignored
  // the set could still give the right answer on this board.
  const auto count = [](const std::vector<bool>& flags) { return std::count(flags.begin(), flags.end(), true); };
  EXPECT_GT(count(board_active), 40);
  EXPECT_LT(count(board_active), 60);
  EXPECT_GT(count(node_active), 20);
  EXPECT_LT(count(node_active), 60);
  // The two sets must differ, or reading one file's set in place of the other's would go
  // unnoticed.
  EXPECT_NE(board_active, node_active);
}

TEST_F(SampleBoardTest, SecLevelsAgreeWithTheirDescription) {
  const auto bytes = ReadBytes(Host("SECLEVEL.DAT"));
  ASSERT_EQ(board.security_levels.size(), 8u);
  ASSERT_EQ(bytes.size(), 8 * seclevel::kRecordSize);
  EXPECT_EQ(board.security_levels[0].name, "Level 10 New User");
  // Whole sets are the keys, so two levels that grant the same conferences collapse into one entry
  // and the size check below fails.
  std::set<std::vector<bool>> sets;
  for (size_t k = 0; k < board.security_levels.size(); ++k) {
    const auto record = Record(bytes, k, seclevel::kRecordSize);
    const auto& level = board.security_levels[k];
    EXPECT_EQ(GetLengthPrefixed(record, seclevel::kLevelNameOffset, seclevel::kLevelNameMax), level.name);
    ExpectBits(record, seclevel::kLevelConferencesOffset, level.conferences, level.name);
    sets.insert(level.conferences);
  }
  EXPECT_EQ(sets.size(), board.security_levels.size()) << "levels share a set";
}

TEST_F(SampleBoardTest, AllUsersHeaderAndRecordsAgreeWithTheDescription) {
  const auto bytes = ReadBytes(Host("ALLUSERS.DAT"));
  // A user record's length depends on the number of conferences, so it is computed from the count
  // and not taken from a constant.
  const size_t length = allusers::RecordLength(60);
  ASSERT_EQ(board.users.size(), 300u);
  // 300 users and one header record of the same length make 301, so user u is found at record u +
  // 1.
  ASSERT_EQ(bytes.size(), 301 * length);
  EXPECT_EQ(GetU32(Record(bytes, 0, length), allusers::kHeaderRecordLengthOffset), length);

  size_t deleted = 0, out_of_range = 0;
  std::set<uint16_t> current;
  for (size_t u = 0; u < board.users.size(); ++u) {
    // ExpectBits names only the set and the conference; the trace adds which of the 300 users
    // failed.
    SCOPED_TRACE("user " + std::to_string(u));
    const auto record = Record(bytes, u + 1, length);
    const auto& user = board.users[u];
    EXPECT_EQ(GetU32(record, allusers::kDeletedMarkOffset), user.deleted_mark);
    // Any non-zero mark means deleted, whatever its value.
    EXPECT_EQ(user.deleted, user.deleted_mark != 0);
    EXPECT_EQ(GetLengthPrefixed(record, allusers::kUserNameOffset, allusers::kUserNameMax), user.name);
    ExpectBits(record, allusers::kConferenceSet1Offset, user.set1, "set 1");
    ExpectBits(record, allusers::kConferenceSet2Offset, user.set2, "set 2");
    // Differing sets make a mix-up of the two offsets visible.
    EXPECT_NE(user.set1, user.set2);
    EXPECT_EQ(GetU16(record, allusers::kCurrentConferenceOffset), user.current_conference);
    ASSERT_EQ(user.values.size(), 60u);
    for (size_t n = 0; n < 60; ++n) {
      // The values are 32-bit and packed without gaps: the one for conference 5 starts 20 bytes
      // after the first.
      EXPECT_EQ(GetU32(record, allusers::kConferenceValuesOffset + 4 * n), user.values[n]);
      EXPECT_NE(user.values[n], 0u);
    }
    deleted += user.deleted ? 1 : 0;
    // Conferences are numbered from 0 to 59, so a current conference of 60 or more points at none
    // that exists.
    out_of_range += user.current_conference >= 60 ? 1 : 0;
    current.insert(user.current_conference);
  }
  // Deleted users and out-of-range numbers have to occur, but must stay a minority of the 300. The
  // last check wants the current conferences spread over more than 40 different numbers.
  EXPECT_GT(deleted, 10u);
  EXPECT_LT(deleted, 60u);
  EXPECT_GT(out_of_range, 0u);
  EXPECT_LT(out_of_range, 40u);
  EXPECT_GT(current.size(), 40u);
}

TEST_F(SampleBoardTest, EveryConferenceHasItsMessageFiles) {
  size_t without_crc = 0;
  for (size_t i = 0; i < board.conferences.size(); ++i) {
    const auto& conference = board.conferences[i];
    std::string digits = std::to_string(i);
    // Pads to three digits: "7" gets two zeros and becomes "007". The subtraction is unsigned, so
    // a number of four digits would wrap round; with 60 conferences two digits are the longest.
    digits.insert(0, 3 - digits.size(), '0');
    const std::pair<std::string, std::string> files[] = {
        {"MSG" + digits + ".DAT", "DAT"}, {"MSG" + digits + ".DIA", "DIA"}, {"MSG" + digits + ".IX", "IX"},
        {"MSG" + digits + ".CRC", "CRC"}, {"ORIGIN." + digits, "ORIGIN"}};
    for (const auto& [name, kind] : files) {
      const fs::path path = board.HostPath(conference.message_path + name);
      // A CRC file is optional per conference, and its absence has to match the description as
      // strictly as its presence.
      if (kind == "CRC" && !conference.crc_file) {
        EXPECT_FALSE(fs::exists(path)) << path;
        continue;
      }
      // Stops the test before the read below is tried on a file that is not there.
      ASSERT_TRUE(fs::exists(path)) << path;
      EXPECT_EQ(ReadText(path), SampleBoard::MessageFileContent(static_cast<int>(i), kind)) << path;
    }
    without_crc += conference.crc_file ? 0 : 1;
  }
  // Both cases have to occur on the default board, or one branch of the loop above would never
  // run.
  EXPECT_GT(without_crc, 0u);
  EXPECT_LT(without_crc, 20u);
  // Content differs by kind and by conference, so a file copied or renamed to the wrong place can
  // be told from the right one. Numbers 7 and 17 share their last digit, so matching on that alone
  // would not do.
  EXPECT_NE(SampleBoard::MessageFileContent(7, "DAT"), SampleBoard::MessageFileContent(7, "DIA"));
  EXPECT_NE(SampleBoard::MessageFileContent(7, "DAT"), SampleBoard::MessageFileContent(17, "DAT"));
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(SampleBoard::MessageFileContent(7, "DAT").rfind("conference 7 DAT\r\n", 0), 0u);
}

// The first word of a line by the mail programs' rules: runs of blanks, commas and
// semicolons separate words ("=" as well for the number of CONF and SHORTNAME lines).
std::vector<std::string> Words(const std::string& line, const std::string& separators) {
  // Collects all the words of the line, in order. Runs of separators give no empty words: " 012,,
  // NET" with " ,;" gives "012" and "NET".
  std::vector<std::string> words;
  std::string word;
  // One separator is added at the end so that the last word is pushed by the same branch as the
  // others. The separators must therefore not be empty, or that word would be lost.
  for (const char c : line + separators.substr(0, 1)) {
    if (separators.find(c) != std::string::npos) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::string Trimmed(const std::string& line) {
  // Anything up to code 32 counts as blank, so tabs and control characters go too. The unsigned
  // casts in the loops below keep bytes from 128 up as text; as negative chars they would pass for
  // blanks.
  size_t start = 0, end = line.size();
  while (start < end && static_cast<unsigned char>(line[start]) <= 32) ++start;
  while (end > start && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
  return line.substr(start, end - start);
}

TEST_F(SampleBoardTest, TextFilesHoldTheDescribedLines) {
  const auto areas = SplitCrLf(ReadText(board.HostPath(board.mailer_dir + "AREAS.BBS")));
  // The file has one line more than the list: the header comes first and is kept apart in the
  // description.
  ASSERT_EQ(areas.size(), board.areas_lines.size() + 1);
  EXPECT_EQ(areas[0], board.areas_header);
  EXPECT_EQ(std::vector<std::string>(areas.begin() + 1, areas.end()), Texts(board.areas_lines));
  std::map<int, int> area_count;
  // One flag for each form of line the default board has to contain. They are only ever set, so
  // after the loop they tell whether a form occurred at least once.
  bool passthrough = false, comment = false, empty = false, zeros = false, comma = false, indented = false;
  for (const auto& line : board.areas_lines) {
    const std::string trimmed = Trimmed(line.text);
    // A negative conference marks a line that names none: a passthrough area, a comment or a blank
    // line. The emptiness tests below guard the look at the first character.
    if (line.conference < 0) {
      passthrough |= !trimmed.empty() && (trimmed[0] == 'P' || trimmed[0] == 'p');
      comment |= !trimmed.empty() && trimmed[0] == ';';
      empty |= trimmed.empty();
      continue;
    }
    // The number is the first word, and stoi reads it as decimal even with leading zeros: "007" is
    // conference 7.
    const std::string number = Words(trimmed, " ,;")[0];
    EXPECT_EQ(std::stoi(number), line.conference) << line.text;
    EXPECT_LE(number.size(), 3u);
    zeros |= number.size() > 1 && number[0] == '0';
    comma |= trimmed.find(',') != std::string::npos;
    indented |= trimmed != line.text;
    // Several areas may belong to one conference; only the number of different conferences is used
    // below.
    ++area_count[line.conference];
  }
  EXPECT_TRUE(passthrough && comment && empty && zeros && comma && indented);
  // Between 46 and 59 of the 60 conferences have an area, so at least one has none.
  EXPECT_GT(area_count.size(), 45u);
  EXPECT_LT(area_count.size(), 60u);

  const auto wm = SplitCrLf(ReadText(board.HostPath(board.wildmail_dir + "WM.CFG")));
  EXPECT_EQ(wm, Texts(board.wm_lines));
  size_t netmail = 0;
  for (const auto& line : board.wm_lines) {
    const std::string trimmed = Trimmed(line.text);
    // A commented-out NETMAIL line does not count, which is why the semicolon is ruled out before
    // the keyword is looked for.
    const bool is_netmail = trimmed.rfind(";", 0) != 0 && trimmed.find("NETMAIL ") != std::string::npos;
    // Works in both directions: a NETMAIL line must carry a conference, and no other line may.
    EXPECT_EQ(is_netmail, line.conference >= 0) << line.text;
    if (is_netmail) {
      // The number is taken as the second word, so the keyword has to open the line once its
      // leading blanks are trimmed.
      EXPECT_EQ(std::stoi(Words(trimmed, " ")[1]), line.conference);
      ++netmail;
    }
  }
  EXPECT_EQ(netmail, 4u);

  const auto tnet = SplitCrLf(ReadText(Host("TNET.CFG")));
  EXPECT_EQ(tnet, Texts(board.tnet_lines));
  const auto tomcat = SplitCrLf(ReadText(Host("TOMCAT.CFG")));
  EXPECT_EQ(tomcat, Texts(board.tomcat_lines));
  // Keyword lines name their conference in the second word; every other line names none.
  for (const auto* lines : {&board.tnet_lines, &board.tomcat_lines}) {
    // Both files follow the same pattern and differ only in the keyword; the address of the list
    // tells which one is being checked.
    const std::string keyword = lines == &board.tnet_lines ? "CONF" : "SHORTNAME";
    size_t named = 0;
    for (const auto& line : *lines) {
      const auto words = Words(line.text, " ,;");
      std::string first = words.empty() ? "" : words[0];
      // The keyword is compared without regard to case. toupper is undefined for negative values,
      // hence the unsigned char.
      for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(first == keyword, line.conference >= 0) << line.text;
      if (line.conference >= 0) {
        // Here "=" separates as well, so a line such as "CONF 12=NAME" gives "12" as its second
        // word.
        EXPECT_EQ(std::stoi(Words(line.text, " ,;=")[1]), line.conference) << line.text;
        ++named;
      }
    }
    // More than 10 numbered lines are wanted for CONF, and at least 60 for SHORTNAME, as many as
    // there are conferences.
    EXPECT_GT(named, keyword == "CONF" ? 10u : 59u);
  }
  // GoMail's record names one conference.
  const auto gomail = ReadBytes(board.HostPath(board.gomail_dir + "GOMAIL.DAT"));
  ASSERT_EQ(gomail.size(), gomail::kRecordSize);
  EXPECT_EQ(GetU16(gomail, gomail::kConferenceOffset), board.gomail_conference);
  EXPECT_LT(board.gomail_conference, 60);
}

TEST_F(SampleBoardTest, TalvornCfgMapsDriveCToTheRoot) {
  EXPECT_EQ(board.program_dir, board.root / "TALVORN");
  EXPECT_EQ(board.program_path, board.program_dir / "talvorn");
  const auto lines = SplitCrLf(ReadText(board.program_dir / "TALVORN.CFG"));
  EXPECT_EQ(lines, board.config_lines);
  // Compares whole lines, so a keyword with anything after it does not count as the bare keyword.
  const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  // The mapping is written with an absolute path, so it does not depend on the directory the
  // program is started from.
  EXPECT_TRUE(has("DRIVE C: " + fs::absolute(dir.path()).string()));
  EXPECT_TRUE(has("WILDCAT C:\\WC30"));
  EXPECT_TRUE(has("WILDMAIL C:\\WILDMAIL"));
  EXPECT_TRUE(has("AREAS") && has("TNET") && has("LOG"));
  EXPECT_FALSE(has("SORT"));
  // The drive letter gives way to the root and the backslashes become directory steps. The next
  // line shows that a small drive letter and forward slashes work as well.
  EXPECT_EQ(board.HostPath("C:\\WC30\\MSGS2\\MSG001.DAT"), dir.path() / "WC30" / "MSGS2" / "MSG001.DAT");
  EXPECT_EQ(board.HostPath("c:/WILDMAIL/AREAS.BBS"), dir.path() / "WILDMAIL" / "AREAS.BBS");
  // Only C: is mapped; a path on another drive is refused, not placed somewhere under the root.
  EXPECT_THROW(board.HostPath("D:\\WC30\\CONFDESC.DAT"), std::invalid_argument);
}

TEST(SampleBoardSwitches, SwitchesChangeTheConfigurationAndTheFiles) {
  TempDir dir;
  BoardDescription layout;
  layout.conferences = 12;
  layout.users = 5;
  layout.use_gomail = true;
  layout.sort = true;
  layout.log = false;
  layout.tnet = false;
  layout.wm_cfg = false;
  layout.message_files = false;
  const auto board = MakeSampleBoard(dir.path(), layout);
  const auto lines = SplitCrLf(ReadText(board.program_dir / "TALVORN.CFG"));
  // Looks for a line that starts with the text, unlike the whole-line match in the test before.
  // For the absent keywords this is the stricter check, as a line with arguments after the keyword
  // would be found too.
  const auto has = [&](const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("GOMAIL C:\\GOMAIL") && has("SORT") && has("AREAS"));
  EXPECT_FALSE(has("WILDMAIL") || has("LOG") || has("TNET"));
  // Choosing GoMail moves the mailer's directory, so AREAS.BBS is expected there and must be
  // missing from the WILDMAIL directory.
  EXPECT_EQ(board.mailer_dir, "C:\\GOMAIL\\");
  EXPECT_TRUE(fs::exists(board.HostPath("C:\\GOMAIL\\AREAS.BBS")));
  EXPECT_TRUE(fs::exists(board.HostPath("C:\\GOMAIL\\GOMAIL.DAT")));
  EXPECT_FALSE(fs::exists(board.HostPath("C:\\WILDMAIL\\AREAS.BBS")));
  EXPECT_FALSE(fs::exists(board.HostPath("C:\\WILDMAIL\\WM.CFG")));
  EXPECT_FALSE(fs::exists(board.HostPath("C:\\WC30\\TNET.CFG")));
  // Conference 0 would have its message file in MSGS1, so this one path is enough to see that the
  // switch was obeyed.
  EXPECT_FALSE(fs::exists(board.HostPath("C:\\WC30\\MSGS1\\MSG000.DAT")));
}

TEST(SampleBoardCounts, ExplicitCountsAndAMakewildCountOfItsOwn) {
  TempDir dir;
  BoardDescription layout;
  layout.conferences = 50;
  // Fewer than the 50 conferences, to tell the two counts apart. CONFDESC.DAT follows the 50,
  // while user records, their sets and their values follow the 40.
  layout.makewild_count = 40;
  layout.users = 20;
  layout.security_levels = 3;
  layout.node_records = 1;
  layout.makewild_records = 3;
  layout.message_dirs = 1;
  layout.area_lines = 7;
  layout.tnet_blocks = 4;
  layout.tomcat_lines = 60;
  const auto board = MakeSampleBoard(dir.path(), layout);
  const auto host = [&](const std::string& name) { return board.HostPath("C:\\WC30\\" + name); };
  const size_t length = allusers::RecordLength(40);
  EXPECT_EQ(ReadBytes(host("CONFDESC.DAT")).size(), 50 * confdesc::kRecordSize);
  const auto makewild = ReadBytes(host("MAKEWILD.DAT"));
  ASSERT_EQ(makewild.size(), 3 * makewild::kRecordSize);
  EXPECT_EQ(GetU16(makewild, makewild::kConferenceCountOffset), 40);
  // The whole file is passed as the record: offsets count from its start, so this reads the first
  // record.
  ExpectBits(makewild, makewild::kActiveConferencesOffset, Flags(board, 40, &sample::Conference::active_on_board),
             "MAKEWILD.DAT");
  EXPECT_EQ(ReadBytes(host("NODEINFO.DAT")).size(), nodeinfo::kRecordSize);
  EXPECT_EQ(ReadBytes(host("SECLEVEL.DAT")).size(), 3 * seclevel::kRecordSize);
  const auto users = ReadBytes(host("ALLUSERS.DAT"));
  // 20 users and the header make 21 records.
  ASSERT_EQ(users.size(), 21 * length);
  EXPECT_EQ(GetU32(users, allusers::kHeaderRecordLengthOffset), length);
  for (const auto& user : board.users) {
    EXPECT_EQ(user.values.size(), 40u);
    EXPECT_EQ(user.set1.size(), 40u);
  }
  // With a single message directory there is nothing to take turns with, and all 50 conferences
  // share MSGS1.
  for (const auto& conference : board.conferences) EXPECT_EQ(conference.message_path, "C:\\WC30\\MSGS1\\");
  // Counts only lines that name a conference, so the comments and blank lines mixed in do not
  // disturb the totals asked for.
  const auto named = [](const std::vector<NumberedLine>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.conference >= 0; });
  };
  EXPECT_EQ(named(board.areas_lines), 7);
  EXPECT_EQ(named(board.tnet_lines), 4);
  EXPECT_EQ(named(board.tomcat_lines), 60);
}

TEST(SampleBoardCounts, AnEmptyBoardIsStillComplete) {
  TempDir dir;
  BoardDescription layout;
  layout.conferences = 0;
  layout.users = 0;
  layout.security_levels = 0;
  const auto board = MakeSampleBoard(dir.path(), layout);
  EXPECT_EQ(ReadBytes(board.HostPath("C:\\WC30\\CONFDESC.DAT")).size(), 0u);
  // The header record is written even without users, and its length is that for a board of no
  // conferences.
  EXPECT_EQ(ReadBytes(board.HostPath("C:\\WC30\\ALLUSERS.DAT")).size(), allusers::RecordLength(0));
  EXPECT_TRUE(fs::exists(board.HostPath("C:\\WILDMAIL\\AREAS.BBS")));
  EXPECT_TRUE(fs::exists(board.program_dir / "TALVORN.CFG"));
}

TEST(SampleBoardDescription, DescriptionsItCannotHonourAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing and change only the
    // description they are handed.
    void (*change)(BoardDescription&);
  };
  const Case cases[] = {
      {"too many conferences", [](BoardDescription& s) { s.conferences = 1001; }},
      {"negative conferences", [](BoardDescription& s) { s.conferences = -1; }},
      {"negative users", [](BoardDescription& s) { s.users = -3; }},
      {"no message directory", [](BoardDescription& s) { s.message_dirs = 0; }},
      {"MAKEWILD count too big", [](BoardDescription& s) { s.makewild_count = 70000; }},
      {"negative line count", [](BoardDescription& s) { s.area_lines = -2; }},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so files left by one cannot hide or cause a failure in the
    // next.
    TempDir dir;
    BoardDescription layout;
    // Each case spoils one setting of an otherwise default description, so the refusal can only
    // come from that setting. 70000, for example, does not fit the 16-bit count in MAKEWILD.DAT,
    // which ends at 65535.
    c.change(layout);
    EXPECT_THROW(MakeSampleBoard(dir.path(), layout), std::invalid_argument) << c.what;
    // The description has to be checked in full before the first file is written; a late refusal
    // would leave half a board behind.
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.what << ": wrote files before refusing";
  }
  TempDir dir;
  // The root itself can be refused too: here the description is the default one and only the blank
  // in the path is at fault.
  EXPECT_THROW(MakeSampleBoard(dir.path() / "with blank", BoardDescription{}), std::invalid_argument);
}

TEST(SampleBoardSeed, TheSameSeedGivesTheSameBytes) {
  TempDir a, b, c;
  BoardDescription layout;
  layout.conferences = 25;
  layout.users = 40;
  MakeSampleBoard(a.path(), layout);
  MakeSampleBoard(b.path(), layout);
  // Changed only after the first two boards are made, so the third differs from them in nothing
  // but the seed.
  layout.seed = 2;
  MakeSampleBoard(c.path(), layout);
  auto files_a = AllFiles(a.path());
  auto files_b = AllFiles(b.path());
  auto files_c = AllFiles(c.path());
  // TALVORN.CFG names its own root.
  for (auto* files : {&files_a, &files_b, &files_c}) ASSERT_EQ(files->erase("TALVORN/TALVORN.CFG"), 1u);
  // Two empty maps would compare equal as well; this makes sure there was something to compare.
  EXPECT_GT(files_a.size(), 100u);
  EXPECT_TRUE(files_a == files_b);
  ASSERT_EQ(files_a.count("WC30/CONFDESC.DAT"), 1u);
  for (const char* name : {"WC30/CONFDESC.DAT", "WC30/ALLUSERS.DAT", "WC30/MAKEWILD.DAT", "WILDMAIL/AREAS.BBS"}) {
    // Indexing a map adds an empty entry for a missing name, which is harmless here because the
    // comparison of a and b is already done.
    EXPECT_NE(files_a[name], files_c[name]) << name << " ignores the seed";
  }
}

// The bytes of a record's interpreted fields, given per record: a text field counts
// only up to its text, so the bytes after a name must be filled as well.
struct Field {
  // Counted from the start of the record, not of the file.
  size_t offset;
  size_t width;
};
using FieldsOf = std::function<std::vector<Field>(size_t record)>;

// Checks that all bytes outside the interpreted fields are non-zero, take many values and do not
// repeat from record to record. The fields are asked for per record because names differ in
// length. Records before first_record are left out.
void ExpectFilled(const std::vector<uint8_t>& bytes, size_t record_size, const FieldsOf& interpreted,
                  const std::string& what, size_t first_record = 0) {
  // Guards the index arithmetic below: a partial record at the end would be read past the end of
  // the file.
  ASSERT_EQ(bytes.size() % record_size, 0u) << what;
  std::set<uint8_t> values;
  size_t checked = 0, same_as_previous = 0, compared = 0;
  for (size_t r = first_record; r * record_size < bytes.size(); ++r) {
    // Built anew for each record, as a short name leaves more bytes to check than a long one.
    std::vector<bool> skip(record_size, false);
    for (const auto& field : interpreted(r)) {
      for (size_t i = 0; i < field.width; ++i) skip[field.offset + i] = true;
    }
    for (size_t i = 0; i < record_size; ++i) {
      if (skip[i]) continue;
      const uint8_t byte = bytes[r * record_size + i];
      ASSERT_NE(byte, 0) << what << ": record " << r << ", offset " << i;
      values.insert(byte);
      ++checked;
      // The first record checked has no predecessor to compare with; with first_record 1 the
      // header is not used as one either.
      if (r > first_record) {
        ++compared;
        same_as_previous += byte == bytes[(r - 1) * record_size + i] ? 1 : 0;
      }
    }
  }
  // The demand grows with the sample: 90 checked bytes need 30 different values, and from 600 on
  // it stays at 200 of the 255 that are possible without zero.
  EXPECT_GE(values.size(), std::min<size_t>(200, checked / 3)) << what << ": too few different bytes";
  // Allows roughly one byte in fifty to equal the one at the same place in the record before: of
  // 1000 compared, at most 20. Varied bytes meet by chance now and then, so none at all would be
  // too strict. With a single record nothing is compared and 0 < 50 holds.
  EXPECT_LT(same_as_previous * 50, compared + 50) << what << ": records repeat each other";
}

// For files whose records share the same fields. The list is captured by value, so the returned
// function can be used after the argument is gone.
FieldsOf Fixed(std::vector<Field> fields) {
  return [fields](size_t) { return fields; };
}

// The length byte comes first and counts as interpreted: "C:\\WC30\\" has 8 characters and covers
// 9 bytes.
Field Text(size_t offset, const std::string& value) { return Field{offset, 1 + value.size()}; }

TEST_F(SampleBoardTest, UninterpretedBytesAreNonZeroAndVaried) {
  ExpectFilled(ReadBytes(Host("CONFDESC.DAT")), confdesc::kRecordSize,
               [&](size_t r) {
                 const auto& conference = board.conferences[r];
                 return std::vector<Field>{Text(confdesc::kNameOffset, conference.name),
                                           Text(confdesc::kMessagePathOffset, conference.message_path),
                                           {confdesc::kNumberOffset, 2}};
               },
               "CONFDESC.DAT");
  ExpectFilled(ReadBytes(Host("MAKEWILD.DAT")), makewild::kRecordSize,
               [](size_t r) {
                 // Only the first record has interpreted fields; the later ones must be filled
                 // from end to end.
                 if (r > 0) return std::vector<Field>{};
                 return std::vector<Field>{Text(makewild::kUserPathOffset, "C:\\WC30\\"),
                                           Text(makewild::kNodeInfoPathOffset, "C:\\WC30\\"),
                                           {makewild::kConferenceCountOffset, 2},
                                           {makewild::kActiveConferencesOffset, kConferenceBitSetSize}};
               },
               "MAKEWILD.DAT");
  ExpectFilled(ReadBytes(Host("NODEINFO.DAT")), nodeinfo::kRecordSize,
               [](size_t r) {
                 // As with MAKEWILD.DAT, the records after the first are filler throughout.
                 if (r > 0) return std::vector<Field>{};
                 return std::vector<Field>{{nodeinfo::kActiveConferencesOffset, kConferenceBitSetSize}};
               },
               "NODEINFO.DAT");
  ExpectFilled(ReadBytes(Host("SECLEVEL.DAT")), seclevel::kRecordSize,
               [&](size_t r) {
                 return std::vector<Field>{Text(seclevel::kLevelNameOffset, board.security_levels[r].name),
                                           {seclevel::kLevelConferencesOffset, kConferenceBitSetSize}};
               },
               "SECLEVEL.DAT");
  const auto users = ReadBytes(Host("ALLUSERS.DAT"));
  const size_t length = allusers::RecordLength(60);
  // The header has a field of its own and none of a user's, so it is cut out and checked as a file
  // of one record.
  ExpectFilled(std::vector<uint8_t>(users.begin(), users.begin() + static_cast<long>(length)), length,
               Fixed({{allusers::kHeaderRecordLengthOffset, 4}}), "ALLUSERS.DAT header");
  ExpectFilled(users, length,
               [&](size_t r) {
                 // Record 0 is the header, so record r belongs to user r - 1; the starting record
                 // of 1 passed below keeps that index from going under zero. The conference values
                 // are not listed, so each of their four bytes must be non-zero, not just the
                 // value as a whole.
                 return std::vector<Field>{{allusers::kDeletedMarkOffset, 4},
                                           Text(allusers::kUserNameOffset, board.users[r - 1].name),
                                           {allusers::kConferenceSet1Offset, kConferenceBitSetSize},
                                           {allusers::kConferenceSet2Offset, kConferenceBitSetSize},
                                           {allusers::kCurrentConferenceOffset, 2}};
               },
               "ALLUSERS.DAT", 1);
  ExpectFilled(ReadBytes(board.HostPath(board.gomail_dir + "GOMAIL.DAT")), gomail::kRecordSize,
               Fixed({{gomail::kConferenceOffset, 2}}), "GOMAIL.DAT");
}

// The command: it makes the demo board and refuses what it cannot do with a clear word.
TEST(MakeSampleBoardCommand, MakesABoardAndRefusesBadArguments) {
  TempDir dir;
  const auto run = [](const std::string& arguments, std::string* output = nullptr) {
    // popen captures standard output only; joining standard error to it lets the refusals be read
    // as well.
    const std::string command = std::string(TALVORN_BOARD_MAKER) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // If the command could not be started, the status is -1, which does not count as a normal
    // exit, so the lambda returns -1.
    const int status = pipe ? ::pclose(pipe) : -1;
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const fs::path board = dir.path() / "board";
  std::string output;
  ASSERT_EQ(run(board.string() + " --conferences 12 --users 30 --levels 3 --seed 9 --sort", &output), 0) << output;
  // The whole output is compared: on success the command prints the program directory and nothing
  // else.
  EXPECT_EQ(output, (board / "TALVORN").string() + "\n");
  EXPECT_EQ(ReadBytes(board / "WC30" / "CONFDESC.DAT").size(), 12 * confdesc::kRecordSize);
  EXPECT_EQ(ReadBytes(board / "WC30" / "ALLUSERS.DAT").size(), 31 * allusers::RecordLength(12));
  // The line ends on both sides make this a match for a complete line, not for a word inside
  // another one.
  EXPECT_NE(ReadText(board / "TALVORN" / "TALVORN.CFG").find("\r\nSORT\r\n"), std::string::npos);

  const std::string fresh = (dir.path() / "fresh").string();
  // One command line for each kind of mistake: no root, an option without its value, a value that
  // is no number, one out of range, a negative seed, an unknown option, two roots. The last relies
  // on the board made above already being there.
  const std::string bad[] = {"",
                             fresh + " --users",
                             fresh + " --users many",
                             fresh + " --conferences 1001",
                             fresh + " --seed -1",
                             fresh + " --colour blue",
                             fresh + " " + fresh + "2",
                             board.string()};  // not empty: it may be a real board
  for (const auto& arguments : bad) {
    EXPECT_NE(run(arguments, &output), 0) << arguments;
    // The message has to carry the command's name, which tells its own refusal from an error of
    // the shell or a crash.
    EXPECT_NE(output.find("make_sample_board: "), std::string::npos) << arguments << ": " << output;
  }
  // None of the refused calls that named this directory may have created it, not even those whose
  // mistake comes after the path.
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
}  // namespace talvorn
