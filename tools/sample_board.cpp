/*
 * Builds a small tree of DOS bulletin-board files under a host directory and returns a SampleBoard
 * that describes what was written, so a reader of the files can be compared with it.
 * MakeSampleBoard checks the request, creates the directories and then runs the writers of Maker,
 * which share one board object. WriteConfDesc has to run first, because it fills board.conferences
 * and the later writers index that list by conference number. Binary records are filled with
 * non-zero noise before the known fields are laid over it, while text files are built as lines
 * paired with the conference they name, or -1. Each data file draws from its own seeded stream,
 * and TALVORN.CFG is written last.
 */
#include "sample_board.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string_view>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/confdesc_layout.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"

namespace talvorn::sample {
namespace {

namespace fs = std::filesystem;

// splitmix64: small, fast and the same on every host, so a seed always gives the same
// board. Each file draws from its own stream, so that changing the number of users does
// not change CONFDESC.DAT.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A bound of 0 returns 0 without drawing, so the stream does not advance; callers rely on this
  // when the board has no conferences.
  uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : static_cast<uint32_t>(Next() % bound); }
  // Below(100) gives 0 to 99, so 0 percent never holds and 100 percent always does, but either way
  // one draw is used up.
  bool Percent(uint32_t percent) { return Below(100) < percent; }

  // Varied bytes, none of them zero: a byte lost or zeroed on the way through shows.
  void Fill(std::span<uint8_t> bytes) {
    // Each draw supplies eight bytes, low byte first. What is left of the last word is dropped, so
    // filling 10 bytes uses two draws and the next caller starts with a fresh one.
    size_t i = 0;
    while (i < bytes.size()) {
      uint64_t word = Next();
      for (int k = 0; k < 8 && i < bytes.size(); ++k, ++i, word >>= 8) {
        const auto byte = static_cast<uint8_t>(word);
        // k runs from 0 to 7, which changes only the low three bits of 0xA5, so the replacement
        // cannot be zero either.
        bytes[i] = byte != 0 ? byte : static_cast<uint8_t>(0xA5 ^ k);
      }
    }
  }

 private:
  uint64_t state_;
};

// These values go into the seeds. Renumbering or inserting one in the middle changes the data
// every later stream produces for a given seed, so new streams belong at the end.
enum Stream : uint64_t {
  kConfDescStream = 1,
  kMakewildStream,
  kNodeInfoStream,
  kSecLevelStream,
  kAllUsersStream,
  kMessageStream,
  kAreasStream,
  kWmStream,
  kGoMailStream,
  kTNetStream,
  kTomCatStream,
};

// Neighbouring streams of one seed differ by only 1 before mixing. Passing the sum through one
// Next() spreads the starting states apart; without it the streams would start from adjacent
// states.
Random StreamOf(uint32_t seed, Stream stream) {
  Random mixer(uint64_t{seed} * 0x100000001B3ULL + stream);
  return Random(mixer.Next());
}

// A threshold for flushing rather than a limit on a record: a single Append larger than this still
// gets its room, and the buffer grows to hold it.
constexpr size_t kChunkSize = size_t{1} << 20;

// Collects records and hands them to the file in large pieces: a big board's user file
// runs to about 100 MB.
class ChunkedFile {
 public:
  explicit ChunkedFile(const fs::path& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path.string());
    buffer_.reserve(kChunkSize);
  }

  // Room for `size` more bytes at the end of the file; valid until the next call.
  std::span<uint8_t> Append(size_t size) {
    // Flushing before growing keeps the buffer inside its reserved capacity for ordinary records.
    // It also ends the life of the span handed out before, so a record must be complete before the
    // next Append.
    if (buffer_.size() + size > kChunkSize) Flush();
    const size_t old_size = buffer_.size();
    buffer_.resize(old_size + size);
    return {buffer_.data() + old_size, size};
  }

  // Must be called after the last record is filled in: the tail of the file is still in buffer_
  // until then, and nothing else writes it out. The stream is tested after closing, so an error
  // that shows up only when the last data reaches the file is reported too.
  void Close() {
    Flush();
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  void Flush() {
    out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
    // clear() keeps the capacity, so the next chunk reuses the same memory.
    buffer_.clear();
  }

  fs::path path_;
  std::ofstream out_;
  std::vector<uint8_t> buffer_;
};

// Every line, the last one included, ends in CR LF. The text goes through WriteBytes in binary
// mode, so the host does not translate the line ends.
void WriteText(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Keeps the order and drops only the conference numbers, so entry i of the described lines is line
// i of the file.
std::vector<std::string> Texts(const std::vector<NumberedLine>& lines) {
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

// Pads but does not cut: 7 becomes "007" and 1000 stays "1000".
std::string Padded3(int number) {
  std::string text = std::to_string(number);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

// ---------------------------------------------------------------------------------
// Names.

constexpr std::array<std::string_view, 64> kConferenceNames = {
    "Main Board",          "Sysop Chat",          "Amiga Users",         "FidoNet Programming",
    "Atari ST Corner",     "C Programming",       "Pascal Echo",         "Ham Radio",
    "For Sale",            "Caf\x82 Society",     "International Fidonet Hub",
    "Modem Talk",          "DOS Help",            "OS/2 Users",          "Windows 3.1",
    "Games Galore",        "Science Fiction",     "Movie Reviews",       "Music Lovers",
    "Politics Debate",     "Religion Forum",      "Local Events",        "Job Bank",
    "Genealogy",           "Cooking Corner",      "Sports Talk",         "Astronomy",
    "Auto Repair",         "Gardening",           "Pets and Vets",       "BBS Ads",
    "Wildcat Support",     "Netmail",             "Assembly Language",   "Graphics Artists",
    "Desktop Publishing",  "Unix Hackers",        "Linux Early Birds",   "Virus Alerts",
    "Shareware Authors",   "Chess Club",          "Trivia Night",        "Writers Workshop",
    "Photography",         "Home Brewing",        "Travel Tales",        "History Buffs",
    "Teen Chat",           "Seniors Online",      "Health and Fitness",  "Stock Market",
    "Legal Questions",     "Education",           "Medical Issues",      "Model Trains",
    "Aviation",            "Boating",             "Camping",             "Comics",
    "Role Playing Games",  "Star Trek",           "Hardware Swap",       "Network Admins",
    "Test Conference"};

// Numbers past the table start it again with a counter: 64 gives "Main Board 2" and 128 gives
// "Main Board 3". The base is shortened, not the suffix, so the counter survives the length limit.
std::string ConferenceName(int number) {
  const size_t count = kConferenceNames.size();
  const std::string base(kConferenceNames[static_cast<size_t>(number) % count]);
  if (static_cast<size_t>(number) < count) return base;
  const std::string suffix = " " + std::to_string(number / static_cast<int>(count) + 1);
  return base.substr(0, confdesc::kNameMax - suffix.size()) + suffix;
}

// An echomail tag made from the conference's name: AMIGA_USERS.
std::string AreaTag(const std::string& name) {
  std::string tag;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // std::isalnum needs a value in unsigned char range, hence the cast above. The test against
    // 0x80 drops code page letters whatever the locale says, so "Caf\x82 Society" becomes
    // CAF_SOCIETY; punctuation goes the same way, and "OS/2 Users" becomes OS2_USERS.
    if (std::isalnum(byte) && byte < 0x80) tag += static_cast<char>(std::toupper(byte));
    else if (c == ' ' && !tag.empty() && tag.back() != '_') tag += '_';
  }
  // "International Fidonet Hub" is cut here to INTERNATIONAL_FIDONE.
  return tag.substr(0, 20);
}

constexpr std::array<std::string_view, 24> kFirstNames = {
    "John", "Mary", "Robert", "Linda", "Michael", "Susan", "William", "Karen",
    "David", "Nancy", "Richard", "Betty", "Thomas", "Helen", "Charles", "Sandra",
    "Joseph", "Donna", "Bartholomew", "Ruth", "Kevin", "Sharon", "Jason", "Michelle"};
constexpr std::array<std::string_view, 20> kLastNames = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Garcia",
    "Wilson", "Anderson", "Taylor", "Thomas", "Moore", "Martin", "Jackson",
    "Montgomery-Featherstone", "White", "Harris", "O'Brien", "Thompson"};

// Walks all 480 pairs of first and last name before one repeats. Index 0 is John Smith, 1 is Mary
// Garcia and 24 is John Anderson. For a fixed first name the last name moves on by 169, that is 9
// modulo 20, and 9 shares no factor with 20. Changing a table's size can break this. From index
// 480 a round number is added, giving "John Smith 2".
std::string UserName(int index) {
  const size_t first = static_cast<size_t>(index) % kFirstNames.size();
  const size_t last = (static_cast<size_t>(index) / kFirstNames.size() + 7 * static_cast<size_t>(index)) % kLastNames.size();
  std::string name = std::string(kFirstNames[first]) + " " + std::string(kLastNames[last]);
  const size_t round = static_cast<size_t>(index) / (kFirstNames.size() * kLastNames.size());
  if (round > 0) name += " " + std::to_string(round + 1);
  return name.substr(0, allusers::kUserNameMax);
}

constexpr std::array<std::string_view, 8> kLevelLabels = {
    "New User", "Validated", "Regular", "Contributor", "Subscriber", "Co-Sysop", "Assistant Sysop", "Sysop"};

// ---------------------------------------------------------------------------------
// The board's binary files.

struct Maker {
  // The writers record each choice here as they put it into the bytes, so the description and the
  // files stay in step. Both members are references and must outlive the Maker.
  SampleBoard& board;
  const BoardDescription& layout;
  size_t conference_total = 0;  // CONFDESC.DAT's records
  size_t bit_range = 0;         // conference numbers that may carry a bit

  fs::path Host(const std::string& dos_name) const { return board.HostPath(dos_name); }

  // Random bits for the conferences below bit_range, each set with about the given
  // chance in percent; the described bits go to `described` when it is given.
  void RandomBits(Random& random, std::span<uint8_t> set, uint32_t percent, std::vector<bool>* described) const {
    // The set lies in a record that Fill has covered with non-zero bytes. Clearing it first is
    // what leaves the conferences from bit_range upwards switched off.
    std::fill(set.begin(), set.end(), uint8_t{0});
    if (described) described->assign(bit_range, false);
    // One draw decides eight bits: a big user file wants no more.
    const uint32_t threshold = percent * 256 / 100;
    // The threshold is out of 256: 50 percent gives 128, 30 percent gives 76, and 100 percent
    // gives 256, which no byte reaches, so every bit is set.
    uint64_t word = 0;
    // Every eighth conference fetches a new word and the shift brings up the next byte. The number
    // of draws does not depend on `described`, so asking for a description leaves the file's bytes
    // unchanged.
    for (size_t n = 0; n < bit_range; ++n, word >>= 8) {
      if (n % 8 == 0) word = random.Next();
      if ((word & 0xFF) >= threshold) continue;
      // Bits count from the low end of each byte: conference 10 is bit 2 of byte 1.
      set[n / 8] = static_cast<uint8_t>(set[n / 8] | (1u << (n % 8)));
      if (described) (*described)[n] = true;
    }
  }

  // Appends to board.conferences in number order, so that entry n is conference n. ChooseActive,
  // PutActive, WriteMessageFiles and the text writers all index the list that way.
  void WriteConfDesc() {
    Random random = StreamOf(layout.seed, kConfDescStream);
    std::vector<uint8_t> bytes(conference_total * confdesc::kRecordSize);
    for (size_t i = 0; i < conference_total; ++i) {
      std::span<uint8_t> record(bytes.data() + i * confdesc::kRecordSize, confdesc::kRecordSize);
      random.Fill(record);
      Conference conference;
      conference.name = ConferenceName(static_cast<int>(i));
      // Conferences are dealt out over the message directories in turn: with three directories,
      // conference 4 goes to MSGS2. MakeSampleBoard creates the same names, and the trailing
      // backslash lets file names simply be appended.
      conference.message_path =
          board.wildcat_dir + "MSGS" + std::to_string(i % static_cast<size_t>(layout.message_dirs) + 1) + "\\";
      PutLengthPrefixed(record, confdesc::kNameOffset, confdesc::kNameMax, conference.name);
      PutLengthPrefixed(record, confdesc::kMessagePathOffset, confdesc::kMessagePathMax, conference.message_path);
      PutU16(record, confdesc::kNumberOffset, static_cast<uint16_t>(i));
      board.conferences.push_back(conference);
    }
    WriteBytes(Host(board.wildcat_dir + "CONFDESC.DAT"), bytes);
  }

  // "Most but not all": an active set with at least one conference left out.
  void ChooseActive(Random& random, uint32_t percent, bool Conference::*flag) {
    // The member pointer selects which flag is set, so the board's and the node's sets share this
    // code. Only conferences below bit_range are touched.
    size_t active = 0;
    for (size_t n = 0; n < bit_range; ++n) {
      const bool on = random.Percent(percent);
      board.conferences[n].*flag = on;
      active += on ? 1 : 0;
    }
    // If chance switched everything on, one conference is switched off again. A single conference
    // is left alone, since removing it would empty the set.
    if (bit_range >= 2 && active == bit_range) board.conferences[random.Below(static_cast<uint32_t>(bit_range))].*flag = false;
  }

  // Builds the bits from the flags ChooseActive stored, so it must run after it. The whole set is
  // cleared first, because the record still holds the fill's noise.
  void PutActive(std::span<uint8_t> record, size_t offset, bool Conference::*flag) const {
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset), kConferenceBitSetSize, uint8_t{0});
    for (size_t n = 0; n < bit_range; ++n) {
      if (board.conferences[n].*flag) record[offset + n / 8] = static_cast<uint8_t>(record[offset + n / 8] | (1u << (n % 8)));
    }
  }

  // Only the first record gets real fields; further ones stay noise. With no records the file is
  // empty, yet the active flags are still chosen and described.
  void WriteMakewild() {
    Random random = StreamOf(layout.seed, kMakewildStream);
    ChooseActive(random, 85, &Conference::active_on_board);
    std::vector<uint8_t> bytes(static_cast<size_t>(layout.makewild_records) * makewild::kRecordSize);
    random.Fill(bytes);
    if (!bytes.empty()) {
      std::span<uint8_t> first(bytes.data(), makewild::kRecordSize);
      PutLengthPrefixed(first, makewild::kUserPathOffset, makewild::kUserPathMax, board.wildcat_dir);
      PutLengthPrefixed(first, makewild::kNodeInfoPathOffset, makewild::kNodeInfoPathMax, board.wildcat_dir);
      // This is the count the board claims, which layout.makewild_count can set apart from the
      // number of records in CONFDESC.DAT.
      PutU16(first, makewild::kConferenceCountOffset, board.conference_count);
      PutActive(first, makewild::kActiveConferencesOffset, &Conference::active_on_board);
    }
    WriteBytes(Host(board.wildcat_dir + "MAKEWILD.DAT"), bytes);
  }

  // The node's set is drawn independently of the board's, so a conference can be active on the
  // node and not on the board, or the other way round.
  void WriteNodeInfo() {
    Random random = StreamOf(layout.seed, kNodeInfoStream);
    ChooseActive(random, 70, &Conference::active_on_node);
    std::vector<uint8_t> bytes(static_cast<size_t>(layout.node_records) * nodeinfo::kRecordSize);
    random.Fill(bytes);
    if (!bytes.empty()) {
      PutActive(std::span<uint8_t>(bytes.data(), nodeinfo::kRecordSize), nodeinfo::kActiveConferencesOffset,
                &Conference::active_on_node);
    }
    WriteBytes(Host(board.wildcat_dir + "NODEINFO.DAT"), bytes);
  }

  void WriteSecLevels() {
    Random random = StreamOf(layout.seed, kSecLevelStream);
    const auto levels = static_cast<size_t>(layout.security_levels);
    std::vector<uint8_t> bytes(levels * seclevel::kRecordSize);
    random.Fill(bytes);
    // With 8 levels the chances run 15, 27, 39 and so on up to 100 percent in whole-number steps.
    // A single level gets 60, which also avoids dividing by zero.
    for (size_t k = 0; k < levels; ++k) {
      std::span<uint8_t> record(bytes.data() + k * seclevel::kRecordSize, seclevel::kRecordSize);
      SecurityLevel level;
      // The numbers rise by ten while the labels repeat after eight: the first level is "Level 10
      // New User" and the ninth "Level 90 New User".
      level.name = "Level " + std::to_string(10 * (k + 1)) + " " + std::string(kLevelLabels[k % kLevelLabels.size()]);
      level.name = level.name.substr(0, seclevel::kLevelNameMax);
      // Higher levels reach more conferences; the top one reaches them all.
      const auto percent = static_cast<uint32_t>(levels <= 1 ? 60 : 15 + 85 * k / (levels - 1));
      PutLengthPrefixed(record, seclevel::kLevelNameOffset, seclevel::kLevelNameMax, level.name);
      RandomBits(random, record.subspan(seclevel::kLevelConferencesOffset, kConferenceBitSetSize), percent,
                 &level.conferences);
      board.security_levels.push_back(std::move(level));
    }
    WriteBytes(Host(board.wildcat_dir + "SECLEVEL.DAT"), bytes);
  }

  // The length of a record depends on the claimed conference count, not on CONFDESC.DAT. The
  // header takes up one full record of that length and states it.
  void WriteAllUsers() {
    Random random = StreamOf(layout.seed, kAllUsersStream);
    const size_t count = board.conference_count;
    const size_t length = allusers::RecordLength(board.conference_count);
    ChunkedFile file(Host(board.wildcat_dir + "ALLUSERS.DAT"));

    std::span<uint8_t> header = file.Append(length);
    random.Fill(header);
    PutU32(header, allusers::kHeaderRecordLengthOffset, static_cast<uint32_t>(length));

    // Numbers below the smaller count are valid by both measures, and those from the larger count
    // upwards by neither. With 60 conferences claimed and described, a user stands in 0 to 59 or,
    // now and then, in 60 to 109.
    const auto in_range = static_cast<uint32_t>(std::min(count, conference_total));
    const auto out_of_range = static_cast<uint32_t>(std::max(count, conference_total));
    if (layout.describe_users) board.users.reserve(static_cast<size_t>(layout.users));
    for (int index = 0; index < layout.users; ++index) {
      std::span<uint8_t> record = file.Append(length);
      random.Fill(record);
      User user;
      // Without a description only the per-conference vectors and the stored User are skipped. The
      // draws are the same, so describe_users does not change ALLUSERS.DAT, and a large user file
      // needs little memory.
      User* described = layout.describe_users ? &user : nullptr;
      user.deleted = random.Percent(10);
      // The fill left the mark's bytes non-zero: a deleted record keeps them.
      user.deleted_mark = user.deleted ? GetU32(record, allusers::kDeletedMarkOffset) : 0;
      PutU32(record, allusers::kDeletedMarkOffset, user.deleted_mark);
      user.name = UserName(index);
      PutLengthPrefixed(record, allusers::kUserNameOffset, allusers::kUserNameMax, user.name);
      RandomBits(random, record.subspan(allusers::kConferenceSet1Offset, kConferenceBitSetSize), 50,
                 described ? &user.set1 : nullptr);
      RandomBits(random, record.subspan(allusers::kConferenceSet2Offset, kConferenceBitSetSize), 30,
                 described ? &user.set2 : nullptr);
      // A few users stand in a conference that no longer exists.
      if (in_range == 0 || random.Percent(4)) {
        // Also taken when no valid number exists. The cap keeps the result within the 16-bit field
        // when the claimed count is close to 65535.
        user.current_conference = static_cast<uint16_t>(std::min<uint32_t>(out_of_range + random.Below(50), 0xFFFF));
      } else {
        user.current_conference = static_cast<uint16_t>(random.Below(in_range));
      }
      PutU16(record, allusers::kCurrentConferenceOffset, user.current_conference);
      if (described) {
        // The per-conference values are the fill's own bytes, read back instead of being chosen.
        // There is one 4-byte value for each claimed conference.
        user.values.resize(count);
        for (size_t n = 0; n < count; ++n) user.values[n] = GetU32(record, allusers::kConferenceValuesOffset + 4 * n);
        board.users.push_back(std::move(user));
      }
    }
    // Writes out the records still in the buffer; without it the file would lack its tail.
    file.Close();
  }

  void WriteGoMail() {
    Random random = StreamOf(layout.seed, kGoMailStream);
    std::vector<uint8_t> bytes(gomail::kRecordSize);
    random.Fill(bytes);
    // On a board without conferences Below(0) gives 0, so the field then holds 0.
    board.gomail_conference = static_cast<uint16_t>(random.Below(static_cast<uint32_t>(conference_total)));
    PutU16(bytes, gomail::kConferenceOffset, board.gomail_conference);
    WriteBytes(Host(board.gomail_dir + "GOMAIL.DAT"), bytes);
  }

  // Needs the message paths from WriteConfDesc. Conference 7 gets MSG007.DAT, its sister files and
  // ORIGIN.007.
  void WriteMessageFiles() {
    Random random = StreamOf(layout.seed, kMessageStream);
    for (size_t i = 0; i < conference_total; ++i) {
      Conference& conference = board.conferences[i];
      const int number = static_cast<int>(i);
      const std::string digits = Padded3(number);
      // Real boards lack a CRC file here and there.
      conference.crc_file = !random.Percent(12);
      const std::pair<std::string, std::string> files[] = {
          {"MSG" + digits + ".DAT", "DAT"}, {"MSG" + digits + ".DIA", "DIA"}, {"MSG" + digits + ".IX", "IX"},
          {"MSG" + digits + ".CRC", "CRC"}, {"ORIGIN." + digits, "ORIGIN"}};
      for (const auto& [name, kind] : files) {
        // The draw is made before this test and the outcome kept in crc_file, so the missing file
        // is part of the description.
        if (kind == "CRC" && !conference.crc_file) continue;
        // The content follows from the number and kind alone, so it can be worked out again for
        // comparison and need not be stored.
        const std::string content = SampleBoard::MessageFileContent(number, kind);
        WriteBytes(Host(conference.message_path + name), std::vector<uint8_t>(content.begin(), content.end()));
      }
    }
  }

  // ---------------------------------------------------------------------------------
  // The mail and network programs' text files.

  // Conference numbers for `wanted` lines (-1: each conference with the given chance),
  // not quite in order, as a file kept by hand would be.
  std::vector<int> LineConferences(Random& random, int wanted, uint32_t percent) const {
    std::vector<int> numbers;
    const int total = static_cast<int>(conference_total);
    if (total == 0) return numbers;
    if (wanted < 0) {
      for (int n = 0; n < total; ++n) {
        if (random.Percent(percent)) numbers.push_back(n);
      }
    } else {
      for (int j = 0; j < wanted; ++j) {
        // Fewer lines than conferences are spread evenly: 3 lines over 60 give 0, 20 and 40. More
        // lines wrap round: 70 lines give 0 to 59 and then 0 to 9. The 64-bit product keeps j *
        // total from overflowing.
        numbers.push_back(wanted <= total ? static_cast<int>(int64_t{j} * total / wanted) : j % total);
      }
    }
    // Swaps neighbours only, though swaps in a row can carry one number several places along.
    // Nothing is lost or added.
    for (size_t j = 1; j < numbers.size(); ++j) {
      if (random.Percent(20)) std::swap(numbers[j - 1], numbers[j]);
    }
    return numbers;
  }

  void WriteAreasBbs() {
    Random random = StreamOf(layout.seed, kAreasStream);
    // Drops the trailing backslash, as the header line names the directory without one.
    const std::string dir = board.mailer_dir.substr(0, board.mailer_dir.size() - 1);
    board.areas_header = dir + " ! Talvorn Sample BBS Echomail";
    auto& lines = board.areas_lines;
    // -1 marks a line that stands for no conference: comments, blanks and the P lines here.
    lines.push_back({"; Echomail areas of the sample board, by conference number", -1});
    lines.push_back({"", -1});
    lines.push_back({"P BADECHO 1:234/5 1:234/6", -1});

    std::vector<int> numbers = LineConferences(random, layout.area_lines, 90);
    // The duplicate is added only when lines are chosen by chance; an explicit count is kept
    // exactly.
    if (layout.area_lines < 0 && !numbers.empty()) {
      // A conference carried by two areas.
      const int twice = numbers[random.Below(static_cast<uint32_t>(numbers.size()))];
      numbers.insert(numbers.begin() + random.Below(static_cast<uint32_t>(numbers.size())), twice);
    }
    for (size_t j = 0; j < numbers.size(); ++j) {
      const int n = numbers[j];
      const std::string tag = AreaTag(board.conferences[static_cast<size_t>(n)].name);
      const std::string plain = std::to_string(n);
      std::string text;
      // Every form names the same conference but differs in padding, separators or surrounding
      // blanks. 6 and 7 both fall to the default, making the plain form twice as likely as any
      // other.
      switch (random.Below(8)) {
        case 0: text = Padded3(n) + " " + tag + " 1:234/5 1:234/6"; break;
        case 1: text = plain + "," + tag + ",1:234/5"; break;
        case 2: text = "   " + plain + "  " + tag + "   1:234/5 1:234/7"; break;
        case 3: text = "\t" + plain + " " + tag + " 1:234/5"; break;
        case 4: text = plain + " " + tag + " 1:234/5 1:234/8   "; break;
        // One extra zero, not padding to a width: 7 becomes "07" and 42 becomes "042", while
        // numbers from 100 stay as they are.
        case 5: text = (n < 100 ? "0" + plain : plain) + " " + tag + " 1:234/5"; break;
        default: text = plain + " " + tag + " 1:234/5 1:234/6"; break;
      }
      lines.push_back({text, n});
      // Puts a line without a conference after the 17th, 34th and every further 17th area.
      if (j % 17 == 16) {
        switch (random.Below(3)) {
          case 0: lines.push_back({"", -1}); break;
          case 1: lines.push_back({"  ; More areas from the hub  ", -1}); break;
          default: lines.push_back({";" + tag + " is moderated", -1}); break;
        }
      }
    }
    lines.push_back({"", -1});
    lines.push_back({"p SECURE.ECHO 1:234/9", -1});
    // The header is the file's first line but is kept apart in areas_header, so areas_lines[i] is
    // line i + 1 of the file when counting from 0.
    std::vector<std::string> texts{board.areas_header};
    for (const auto& line : lines) texts.push_back(line.text);
    WriteText(Host(board.mailer_dir + "AREAS.BBS"), texts);
  }

  // A few distinct conferences, or fewer when the board is small.
  std::vector<int> SomeConferences(Random& random, size_t wanted) const {
    std::vector<int> numbers;
    // Repeats are discarded and drawn again. The limit of 100 tries ends the loop even if the
    // draws keep repeating, so the list may come out short; with no conferences it is empty at
    // once.
    for (size_t tries = 0; numbers.size() < std::min(wanted, conference_total) && tries < 100; ++tries) {
      const auto n = static_cast<int>(random.Below(static_cast<uint32_t>(conference_total)));
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
    return numbers;
  }

  void WriteWmCfg() {
    Random random = StreamOf(layout.seed, kWmStream);
    const std::vector<int> netmail = SomeConferences(random, 4);
    // Gives -1 for a position SomeConferences could not fill, so small boards simply get fewer
    // NETMAIL lines.
    const auto at = [&](size_t k) { return k < netmail.size() ? netmail[k] : -1; };
    auto& lines = board.wm_lines;
    lines = {{"; WildMail configuration", -1},
             {"SYSOP Sample Sysop", -1},
             {"ADDRESS 1:234/5", -1},
             {"INBOUND C:\\WILDMAIL\\IN", -1},
             {"  OUTBOUND C:\\WILDMAIL\\OUT", -1}};
    if (at(0) >= 0) lines.push_back({"NETMAIL " + std::to_string(at(0)), at(0)});
    if (at(1) >= 0) lines.push_back({"NETMAIL " + Padded3(at(1)), at(1)});
    // Repeats the first conference's number inside a comment, or 3 if there is none, and is
    // recorded as -1 because it selects nothing.
    lines.push_back({"; NETMAIL " + std::to_string(at(0) >= 0 ? at(0) : 3), -1});
    lines.push_back({"", -1});
    if (at(2) >= 0) lines.push_back({"   NETMAIL " + std::to_string(at(2)) + "   ", at(2)});
    if (at(3) >= 0) lines.push_back({"NETMAIL " + std::to_string(at(3)) + " ; private mail", at(3)});
    lines.push_back({"LOGFILE C:\\WILDMAIL\\WM.LOG", -1});
    WriteText(Host(board.wildmail_dir + "WM.CFG"), Texts(lines));
  }

  void WriteTNetCfg() {
    Random random = StreamOf(layout.seed, kTNetStream);
    auto& lines = board.tnet_lines;
    lines = {{"; TNet! configuration", -1},
             {"SYSTEM Talvorn Sample BBS", -1},
             {"NODE 1:234/5", -1},
             {"  HUB 1:234/1", -1},
             {"", -1}};
    // With tnet_blocks at -1 each conference has a 33 percent chance of a block; otherwise
    // LineConferences spreads the given number of blocks.
    for (const int n : LineConferences(random, layout.tnet_blocks, 33)) {
      const std::string plain = std::to_string(n);
      std::string conf;
      switch (random.Below(5)) {
        case 0: conf = "conf = " + Padded3(n); break;
        case 1: conf = "Conf " + plain; break;
        case 2: conf = "CONF  " + plain + "  ; " + AreaTag(board.conferences[static_cast<size_t>(n)].name); break;
        case 3: conf = "CONF," + plain; break;
        default: conf = "CONF " + plain; break;
      }
      // Only the block's opening line carries the conference. The ORIGIN line below mentions the
      // number as well but is recorded as -1, like the rest of the block.
      lines.push_back({conf, n});
      lines.push_back({"  AREA " + AreaTag(board.conferences[static_cast<size_t>(n)].name), -1});
      lines.push_back({"  GROUP " + std::string(1, static_cast<char>('A' + random.Below(6))), -1});
      lines.push_back({"  ORIGIN Talvorn Sample BBS, conference " + plain, -1});
      lines.push_back({"\tFLAGS " + std::to_string(random.Below(65536)), -1});
      if (random.Percent(30)) lines.push_back({random.Percent(50) ? "" : "; next block", -1});
    }
    lines.push_back({"; end of TNET.CFG", -1});
    WriteText(Host(board.wildcat_dir + "TNET.CFG"), Texts(lines));
  }

  void WriteTomCatCfg() {
    Random random = StreamOf(layout.seed, kTomCatStream);
    auto& lines = board.tomcat_lines;
    lines = {{"; TomCat! configuration", -1},
             {"SYSTEM Talvorn Sample BBS", -1},
             {"MAILDIR C:\\TOMCAT\\MAIL", -1},
             {"", -1}};
    // At 100 percent, tomcat_lines of -1 means one line for every conference; LineConferences may
    // still swap neighbours.
    const std::vector<int> numbers = LineConferences(random, layout.tomcat_lines, 100);
    for (size_t j = 0; j < numbers.size(); ++j) {
      const int n = numbers[j];
      const std::string plain = std::to_string(n);
      const std::string tag = AreaTag(board.conferences[static_cast<size_t>(n)].name);
      std::string text;
      switch (random.Below(4)) {
        case 0: text = "ShortName = " + plain + " " + tag; break;
        case 1: text = "shortname " + plain + "," + tag; break;
        case 2: text = "SHORTNAME =" + plain + "   " + tag + " ; by the sysop"; break;
        default: text = "SHORTNAME " + plain + " " + tag; break;
      }
      lines.push_back({text, n});
      if (j % 23 == 22) lines.push_back({random.Percent(50) ? "" : "; more short names", -1});
    }
    WriteText(Host(board.wildcat_dir + "TOMCAT.CFG"), Texts(lines));
  }

  // Writes the host path of the board into the DRIVE line, which is why CheckDescription restricts
  // that path.
  void WriteConfiguration() {
    auto& lines = board.config_lines;
    lines = {"; Talvorn configuration of the sample board",
             "; Drive C: of the DOS machine, as seen from here",
             "DRIVE C: " + board.root.string(),
             "WILDCAT C:\\WC30"};
    // At most one mailer is named, and the first match wins: GoMail if asked for, then WildMail
    // when WM.CFG is written, then WILDMAIL3 when there is only AREAS.BBS.
    if (layout.use_gomail) {
      lines.push_back("GOMAIL C:\\GOMAIL   ; GoMail is the mailer");
    } else if (layout.wm_cfg) {
      lines.push_back("WILDMAIL C:\\WILDMAIL");
    } else if (layout.areas_bbs) {
      lines.push_back("WILDMAIL3 C:\\WILDMAIL");
    }
    if (layout.areas_bbs) lines.push_back("AREAS");
    if (layout.tnet) lines.push_back("TNET");
    if (layout.log) lines.push_back("LOG");
    if (layout.sort) lines.push_back("SORT");
    lines.push_back("   ; end of configuration");
    // program_dir is already a host path, so it does not go through Host() as the DOS names do.
    WriteText(board.program_dir / "TALVORN.CFG", lines);
  }
};

// Runs before anything is created, so a rejected request leaves the disk untouched. The ranges
// also protect later code: message_dirs of 0 would divide by zero in WriteConfDesc, and a larger
// makewild_count would not fit its 16-bit field.
void CheckDescription(const fs::path& root, const BoardDescription& layout) {
  const auto check = [](bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument("sample board: " + what);
  };
  check(layout.conferences >= 0 && layout.conferences <= static_cast<int>(allusers::kMaxConferences),
        "conferences must be 0 to 1000");
  check(layout.users >= 0, "users must not be negative");
  check(layout.security_levels >= 0, "security levels must not be negative");
  check(layout.node_records >= 0 && layout.makewild_records >= 0, "record counts must not be negative");
  check(layout.message_dirs >= 1 && layout.message_dirs <= 99, "message directories must be 1 to 99");
  check(layout.makewild_count >= -1 && layout.makewild_count <= 0xFFFF, "MAKEWILD count must be -1 to 65535");
  check(layout.area_lines >= -1 && layout.tnet_blocks >= -1 && layout.tomcat_lines >= -1, "line counts must be -1 or more");
  // TALVORN.CFG splits its words at blanks and semicolons and keeps 255 characters of a line.
  const std::string absolute = fs::absolute(root).lexically_normal().string();
  // The absolute path is tested because that is what the DRIVE line holds: a blank in the current
  // directory matters even when root is given as a plain relative name.
  check(absolute.find_first_of(" ;") == std::string::npos, "the directory's path must hold no blank or ';': " + absolute);
  // "DRIVE C: " takes 9 characters, so 240 more still fit within the 255 kept.
  check(absolute.size() <= 240, "the directory's path is too long for a TALVORN.CFG line: " + absolute);
}

}  // namespace

// Maps C:\WC30\CONFDESC.DAT to WC30/CONFDESC.DAT below root. Either slash and either case of the
// drive letter will do, but another drive or a name without one throws.
fs::path SampleBoard::HostPath(const std::string& dos_name) const {
  if (dos_name.size() < 2 || std::toupper(static_cast<unsigned char>(dos_name[0])) != 'C' || dos_name[1] != ':') {
    throw std::invalid_argument("not a name on drive C: " + dos_name);
  }
  fs::path result = root;
  std::string part;
  // Runs one step past the end so that the last part is added too. Empty parts are skipped, which
  // is why directory names may end in a backslash.
  for (size_t i = 2; i <= dos_name.size(); ++i) {
    if (i == dos_name.size() || dos_name[i] == '\\' || dos_name[i] == '/') {
      if (!part.empty()) result /= part;
      part.clear();
    } else {
      part += dos_name[i];
    }
  }
  return result;
}

std::string SampleBoard::MessageFileContent(int conference, const std::string& kind) {
  std::string text = "conference " + std::to_string(conference) + " " + kind + "\r\n";
  // A body of varying length, so files differ in size as well as in content.
  const size_t padding = 16 + (static_cast<size_t>(conference) * 7 + kind.size() * 5) % 48;
  for (size_t i = 0; i < padding; ++i) {
    text += static_cast<char>('A' + (static_cast<size_t>(conference) + kind.size() + i) % 26);
  }
  return text;
}

SampleBoard MakeSampleBoard(const fs::path& root, const BoardDescription& layout) {
  CheckDescription(root, layout);
  SampleBoard board;
  // Made absolute so the DRIVE line holds whatever directory the program is later started from.
  board.root = fs::absolute(root).lexically_normal();
  board.program_dir = board.root / "TALVORN";
  // Only a path is recorded; no program is put there.
  board.program_path = board.program_dir / "talvorn";
  board.layout = layout;
  // Has to be settled before the writers run, since AREAS.BBS goes into the mailer's directory and
  // names it in its header.
  if (layout.use_gomail) board.mailer_dir = board.gomail_dir;
  // -1 means the claimed count equals the real one. CheckDescription has limited both, so the cast
  // loses nothing.
  board.conference_count = static_cast<uint16_t>(layout.makewild_count >= 0 ? layout.makewild_count : layout.conferences);

  Maker maker{board, layout};
  maker.conference_total = static_cast<size_t>(layout.conferences);
  // A conference may carry a bit only if it is claimed, described in CONFDESC.DAT and within the
  // set. With 60 described and 40 claimed, bits stop at conference 39.
  maker.bit_range = std::min({size_t{board.conference_count}, maker.conference_total, size_t{kConferenceBitSetLimit}});

  // All three program directories are made whichever files are asked for, because WriteBytes does
  // not create directories.
  std::vector<std::string> dirs = {board.wildcat_dir, board.wildmail_dir, board.gomail_dir};
  for (int d = 1; d <= layout.message_dirs; ++d) dirs.push_back(board.wildcat_dir + "MSGS" + std::to_string(d) + "\\");
  for (const auto& dir : dirs) fs::create_directories(board.HostPath(dir));
  fs::create_directories(board.program_dir);

  // WriteConfDesc stays ahead of the rest, which read the conferences it records. Any writer may
  // throw, and files already written then remain.
  maker.WriteConfDesc();
  maker.WriteMakewild();
  maker.WriteNodeInfo();
  maker.WriteSecLevels();
  maker.WriteAllUsers();
  if (layout.message_files) maker.WriteMessageFiles();
  if (layout.areas_bbs) maker.WriteAreasBbs();
  if (layout.wm_cfg) maker.WriteWmCfg();
  if (layout.gomail) maker.WriteGoMail();
  if (layout.tnet) maker.WriteTNetCfg();
  if (layout.tomcat) maker.WriteTomCatCfg();
  maker.WriteConfiguration();
  return board;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // The size is taken by seeking to the end, which counts bytes because the file is opened in
  // binary mode. An empty file gives an empty vector.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Replaces an existing file. A failed open makes the write do nothing and leaves the stream in
// error, so the one test after close() covers opening, writing and flushing.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace talvorn::sample
