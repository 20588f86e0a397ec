// Malformed input in every file the program reads, each in a whole run on a sample
// board: the operator deletes conference 1, clears 2, moves 3 in front of 0 and
// processes. Every row either gets the board's normal treatment (and a board whose files
// agree with each other afterwards) or a clear error while the board is byte for byte
// as it was: never a crash, a hang or a half-rewritten board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "bbsfiles/bbs_layouts.h"
#include "support/fault_files.h"
#include "bbsfiles/confdesc_layout.h"
#include "app/list/run_sequence.h"
#include "mailers/gomail_layout.h"
#include "platform/bytes.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "sample_board.h"
#include "support/test_support.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

constexpr int kConferences = 14;
constexpr size_t kHugeLine = 3 << 20;  // a line of megabytes

// Old number -> new number after the operator's edits; none for the deleted conference.
std::optional<int> NewNumberOf(int old) {
  if (old == 1) return std::nullopt;
  if (old == 3) return 0;
  if (old == 0) return 1;
  if (old == 2) return 2;
  return old - 1;
}

std::vector<KeyWord> OperatorKeys() {
  std::vector<KeyWord> keys = {kKeyRight, 0x2000 /* Alt-D */, 0x2E00 /* Alt-C */, kKeySpace,
                               kKeyHome,  0x1700 /* Alt-I */, kKeyF10};
  keys.insert(keys.end(), 40, kKeyEnter);  // error windows and the completion window
  return keys;
}

// ---------------------------------------------------------------------------------------
// Damage

std::span<uint8_t> Span(std::string& bytes) { return {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}; }

// Varied bytes with every value present: random ones without a Ctrl-Z (which would end
// a text file's text right there), then 0 to 255.
std::string Garbage(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  const size_t ordered_from = size > 256 ? size - 256 : 0;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    const auto random = static_cast<char>(state >> 24);
    bytes[i] = i >= ordered_from ? static_cast<char>(i - ordered_from) : random == '\x1A' ? '\x1B' : random;
  }
  return bytes;
}

// Every byte a line can hold: all but LF and Ctrl-Z.
std::string EveryLineByte() {
  std::string bytes;
  for (int c = 1; c < 256; ++c) {
    if (c != '\n' && c != 0x1A) bytes += static_cast<char>(c);
  }
  return bytes;
}

void ReplaceText(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

using Damage = std::function<void(std::string& bytes, const fs::path& drive_c)>;

Damage SetTo(std::string bytes) {
  return [bytes](std::string& file, const fs::path&) { file = bytes; };
}
Damage CutTo(size_t size) {
  return [size](std::string& file, const fs::path&) { file.resize(std::min(size, file.size())); };
}
Damage AppendBytes(std::string bytes) {
  return [bytes](std::string& file, const fs::path&) { file += bytes; };
}
Damage PrependBytes(std::string bytes) {
  return [bytes](std::string& file, const fs::path&) { file.insert(0, bytes); };
}
Damage PutU16At(size_t offset, uint16_t value) {
  return [=](std::string& file, const fs::path&) { PutU16(Span(file), offset, value); };
}
Damage PutU32At(size_t offset, uint32_t value) {
  return [=](std::string& file, const fs::path&) { PutU32(Span(file), offset, value); };
}
Damage PutBytesAt(size_t offset, std::string bytes) {
  return [=](std::string& file, const fs::path&) { file.replace(offset, bytes.size(), bytes); };
}
// The same change in every record of a file.
Damage InEveryRecord(size_t record_size, size_t first_record, Damage damage) {
  return [=](std::string& file, const fs::path& drive_c) {
    for (size_t start = first_record * record_size; start + record_size <= file.size(); start += record_size) {
      std::string record = file.substr(start, record_size);
      damage(record, drive_c);
      file.replace(start, record_size, record);
    }
  };
}
// Writes another file of the board as well.
Damage AlsoWrite(std::string relative, std::string bytes, Damage damage = {}) {
  return [=](std::string& file, const fs::path& drive_c) {
    testing::WriteText(drive_c / relative, bytes);
    if (damage) damage(file, drive_c);
  };
}
Damage AlsoCopy(std::string from, std::string to, Damage damage = {}) {
  return [=](std::string& file, const fs::path& drive_c) {
    fs::copy_file(drive_c / from, drive_c / to, fs::copy_options::overwrite_existing);
    if (damage) damage(file, drive_c);
  };
}

// GOMAIL.DAT is only read when TALVORN.CFG names GoMail beside WildMail.
Damage WithGoMail(Damage damage) {
  return [=](std::string& file, const fs::path& drive_c) {
    const fs::path configuration = drive_c / "TALVORN" / "TALVORN.CFG";
    testing::WriteText(configuration, testing::ReadText(configuration) + "GOMAIL C:\\GOMAIL\r\n");
    damage(file, drive_c);
  };
}

// ---------------------------------------------------------------------------------------
// Runs

// Every file of the board but TALVORN.ERR, by path relative to drive C:.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const fs::path& root) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || UpperCaseCp437(entry.path().filename().string()) == "TALVORN.ERR" ||
        testing::IsRunBookkeeping(entry.path())) {
      continue;
    }
    files[fs::relative(entry.path(), root).string()] = testing::ReadText(entry.path());
  }
  return files;
}

std::string FirstDifference(const Snapshot& before, const Snapshot& after) {
  for (const auto& [name, bytes] : after) {
    const auto it = before.find(name);
    if (it == before.end()) return "new file " + name;
    if (it->second != bytes) return "changed " + name;
  }
  for (const auto& [name, bytes] : before) {
    if (after.count(name) == 0) return "gone " + name;
  }
  return {};
}

struct Outcome {
  int exit_code = -1;
  bool processed = false;  // the completion window was shown
  std::string errors;      // TALVORN.ERR
  std::string screens;     // every screen the operator saw, row by row
  Snapshot before;
  Snapshot after;

  const std::string& File(const std::string& relative) const {
    static const std::string kMissing = "<missing>";
    const auto it = after.find(relative);
    return it == after.end() ? kMissing : it->second;
  }
  const std::string& Before(const std::string& relative) const { return before.at(relative); }
};

enum class End {
  kProcessed,    // processed and ended normally
  kNothingDone,  // ended normally without processing: nothing to change
  kRefused,      // configuration errors: `message` on a screen, exit code 2, nothing read
  kFatal,        // a fatal report, `message` in TALVORN.ERR; the board untouched
  kFailure,      // the failure box with exit code `code`; the board untouched
};

struct Case {
  const char* name;
  const char* file;  // under drive C:
  Damage damage;
  End end;
  std::string message = {};  // kFatal: in TALVORN.ERR; kNothingDone, kRefused: on a screen
  int code = 0;         // kFailure
  std::function<void(const Outcome&)> check = {};
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

Outcome RunCase(const Case& c, const fs::path& root) {
  sample::BoardDescription layout;
  layout.conferences = kConferences;
  layout.users = 12;
  layout.security_levels = 3;
  layout.message_dirs = 2;
  layout.seed = 11;
  const sample::SampleBoard board = sample::MakeSampleBoard(root, layout);
  const fs::path path = root / c.file;
  std::string bytes = fs::exists(path) ? testing::ReadText(path) : std::string();
  c.damage(bytes, root);
  testing::WriteText(path, bytes);

  Outcome outcome;
  outcome.before = TakeSnapshot(root);
  testing::TestRun run(root, OperatorKeys());
  run.console.EndInputAfterKeys();
  run.state.run.program_path = board.program_path;
  outcome.exit_code = RunTalvorn(run.state);
  outcome.after = TakeSnapshot(root);
  outcome.errors = testing::ReadText(*run.files.Resolve(run.state.run.error_file));
  std::vector<VideoBuffer> screens = run.console.screens_at_keys();
  screens.push_back(run.console.last());
  for (const VideoBuffer& screen : screens) {
    for (int row = 1; row <= VideoBuffer::kRows; ++row) outcome.screens += screen.RowText(row) + "\n";
  }
  outcome.processed = outcome.screens.find("Process is complete!") != std::string::npos;
  return outcome;
}

// Text files the program writes: lines ending in CR LF, and no Ctrl-Z that would end the
// text early for the mail programs.
void ExpectDosText(const std::string& bytes, const std::string& name) {
  if (!bytes.empty()) {
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
  }
  EXPECT_EQ(bytes.find('\x1A'), std::string::npos) << name;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      ADD_FAILURE() << name << ": a line end without CR at " << i;
      break;
    }
  }
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// After processing, the board's files agree with each other whatever the input held.
void ExpectConsistentBoard(const Outcome& outcome) {
  const std::string& confdesc = outcome.File("WC30/CONFDESC.DAT");
  const std::string& makewild = outcome.File("WC30/MAKEWILD.DAT");
  const std::string& allusers = outcome.File("WC30/ALLUSERS.DAT");
  ASSERT_EQ(confdesc.size() % confdesc::kRecordSize, 0u);
  const size_t count = confdesc.size() / confdesc::kRecordSize;
  for (size_t k = 0; k < count; ++k) {
    EXPECT_EQ(GetU16(Bytes(confdesc), k * confdesc::kRecordSize + confdesc::kNumberOffset), k) << "record " << k;
  }
  ASSERT_GE(makewild.size(), makewild::kRecordSize);
  EXPECT_EQ(GetU16(Bytes(makewild), makewild::kConferenceCountOffset), count);
  ASSERT_GE(allusers.size(), allusers::kFixedPart);
  EXPECT_EQ(GetU32(Bytes(allusers), allusers::kHeaderRecordLengthOffset), allusers::RecordLength(count));
  EXPECT_EQ(outcome.File("WC30/CONFDESC.BKZ"), outcome.Before("WC30/CONFDESC.DAT"));
  for (const auto& [name, bytes] : outcome.after) {
    EXPECT_EQ(name.find('$'), std::string::npos) << "left under a temporary name: " << name;
  }
  for (const char* text : {"WILDMAIL/AREAS.BBS", "WILDMAIL/WM.CFG", "WC30/TNET.CFG", "WC30/TOMCAT.CFG"}) {
    ExpectDosText(outcome.File(text), text);
  }
}

// CONFDESC.DAT of the sample's 14 conferences in the new order, every byte carried but
// the number (and the cleared conference's name).
void ExpectConfDescRenumbered(const Outcome& outcome) {
  const std::string& old_file = outcome.Before("WC30/CONFDESC.DAT");
  const std::string& new_file = outcome.File("WC30/CONFDESC.DAT");
  ASSERT_EQ(new_file.size(), (kConferences - 1) * confdesc::kRecordSize);
  for (int old = 0; old < kConferences; ++old) {
    const std::optional<int> number = NewNumberOf(old);
    if (!number) continue;
    std::string expected = old_file.substr(old * confdesc::kRecordSize, confdesc::kRecordSize);
    PutU16(Span(expected), confdesc::kNumberOffset, static_cast<uint16_t>(*number));
    if (old == 2) PutLengthPrefixed(Span(expected), confdesc::kNameOffset, confdesc::kNameMax, "Cleared by Talvorn v3.0!");
    EXPECT_EQ(new_file.substr(*number * confdesc::kRecordSize, confdesc::kRecordSize), expected) << "old " << old;
  }
}

// The bytes after a file's first `size` bytes are as they were.
std::function<void(const Outcome&)> TailKept(const char* file, size_t size) {
  return [=](const Outcome& outcome) {
    const std::string& before = outcome.Before(file);
    const std::string& after = outcome.File(file);
    ASSERT_EQ(after.size(), before.size()) << file;
    EXPECT_EQ(after.substr(size), before.substr(size)) << file;
  };
}

std::function<void(const Outcome&)> FileIs(const char* file, std::string bytes) {
  return [=](const Outcome& outcome) { EXPECT_EQ(outcome.File(file), bytes) << file; };
}

std::function<void(const Outcome&)> FileHolds(const char* file, std::string text) {
  return [=](const Outcome& outcome) {
    EXPECT_NE(outcome.File(file).find(text), std::string::npos) << file << " lacks " << text.substr(0, 80);
  };
}

// The old file is kept as the backup, byte for byte.
std::function<void(const Outcome&)> BackupIsOld(const char* file, const char* backup) {
  return [=](const Outcome& outcome) { EXPECT_EQ(outcome.File(backup), outcome.Before(file)) << backup; };
}

std::function<void(const Outcome&)> All(std::vector<std::function<void(const Outcome&)>> checks) {
  return [=](const Outcome& outcome) {
    for (const auto& check : checks) check(outcome);
  };
}

// ---------------------------------------------------------------------------------------
// The cases

std::vector<Case> ConfigurationCases() {
  const char* cfg = "TALVORN/TALVORN.CFG";
  const std::string not_provided = "WildCat! Directory NOT Provided!";
  return {
      {"CfgEmpty", cfg, SetTo(""), End::kRefused, not_provided},
      {"CfgGarbage", cfg, SetTo(Garbage(8192)), End::kRefused, not_provided},
      {"CfgCtrlZFirst", cfg, PrependBytes("\x1A\r\n"), End::kRefused, not_provided},
      // A line of megabytes is cut at 255 characters and ignored; the lines after it count.
      {"CfgHugeLineFirst", cfg, PrependBytes(std::string(kHugeLine, 'W') + "\r\n"), End::kProcessed},
      {"CfgHugeLastLineWithoutEnd", cfg, AppendBytes(std::string(kHugeLine, ';')), End::kProcessed},
      {"CfgEveryByteLine", cfg, AppendBytes(EveryLineByte() + "\r\n"), End::kProcessed},
      {"CfgOversizedValue", cfg,
       [](std::string& file, const fs::path&) { ReplaceText(file, "WILDCAT C:\\WC30", "WILDCAT C:\\WC30\\" + std::string(300, 'X')); },
       End::kRefused, "WildCat! Directory INVALID!"},
      {"CfgNulInValue", cfg,
       [](std::string& file, const fs::path&) { ReplaceText(file, "WILDCAT C:\\WC30", std::string("WILDCAT C:\\WC") + '\0' + "30"); },
       End::kRefused, "WildCat! Directory INVALID!"},
      // Area lists: every name that is not a file gets its window, and the run ends there.
      {"AreaListGarbage", cfg,
       AlsoWrite("AREAS.LST", Garbage(4096, 7),
                 [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); }),
       End::kRefused, " NOT FOUND!"},
      {"AreaListHugeLine", cfg,
       AlsoWrite("AREAS.LST", "C:\\WILDMAIL\\" + std::string(kHugeLine, 'A') + "\r\nC:\\WILDMAIL\\AREAS.BBS\r\n",
                 [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); }),
       End::kRefused, " NOT FOUND!"},
      {"AreaListNamesADirectory", cfg,
       AlsoWrite("AREAS.LST", "C:\\WC30\r\n",
                 [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); }),
       End::kRefused, "C:\\WC30 NOT FOUND!"},
      // A listed file that is another's temporary or backup name would be emptied or
      // erased by that file's rewrite: refused before anything changes.
      {"AreaListNamesATemporaryName", cfg,
       AlsoCopy("WILDMAIL/AREAS.BBS", "WILDMAIL/AREAS.$$$",
                AlsoWrite("AREAS.LST", "C:\\WILDMAIL\\AREAS.BBS\r\nC:\\WILDMAIL\\AREAS.$$$\r\n",
                          [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); })),
       End::kFatal, "Cannot update C:\\WILDMAIL\\AREAS.BBS: its temporary name C:\\WILDMAIL\\AREAS.$$$ is a listed file"},
      {"AreaListFileWithTemporaryExtension", cfg,
       AlsoCopy("WILDMAIL/AREAS.BBS", "WILDMAIL/ECHO.$$$",
                AlsoWrite("AREAS.LST", "C:\\WILDMAIL\\ECHO.$$$\r\n",
                          [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); })),
       End::kFatal, "Cannot update C:\\WILDMAIL\\ECHO.$$$: its temporary name C:\\WILDMAIL\\ECHO.$$$ is a listed file"},
      {"AreaListFileWithBackupExtension", cfg,
       AlsoCopy("WILDMAIL/AREAS.BBS", "WILDMAIL/ECHO.BKZ",
                AlsoWrite("AREAS.LST", "c:\\wildmail\\echo.bkz\r\n",
                          [](std::string& file, const fs::path&) { ReplaceText(file, "AREAS\r\n", "AREASFILE C:\\AREAS.LST\r\n"); })),
       End::kFatal, "Cannot update c:\\wildmail\\echo.bkz: its backup name c:\\wildmail\\echo.BKZ is a listed file"},
      {"TNetListNamesABackupName", cfg,
       AlsoCopy("WC30/TNET.CFG", "WC30/TNET.BKZ",
                AlsoWrite("TNET.LST", "C:\\WC30\\TNET.CFG\r\nC:\\WC30\\TNET.BKZ\r\n",
                          [](std::string& file, const fs::path&) { ReplaceText(file, "TNET\r\n", "TNETFILE C:\\TNET.LST\r\n"); })),
       End::kFatal, "Cannot update C:\\WC30\\TNET.CFG: its backup name C:\\WC30\\TNET.BKZ is a listed file"},
  };
}

std::vector<Case> ConfDescCases() {
  const char* file = "WC30/CONFDESC.DAT";
  const size_t record = confdesc::kRecordSize;
  return {
      // No conference to change: F10 processes nothing.
      {"ConfDescEmpty", file, SetTo(""), End::kNothingDone},
      {"ConfDescTruncatedRecord", file, CutTo(kConferences * record - 100), End::kFatal,
       "File ends in a partial record: C:\\WC30\\CONFDESC.DAT holds"},
      {"ConfDescTooManyRecords", file,
       [](std::string& bytes, const fs::path&) {
         const std::string first = bytes.substr(0, confdesc::kRecordSize);
         while (bytes.size() < 1001 * confdesc::kRecordSize) bytes += first;
       },
       End::kFatal, "CONFDESC.DAT holds 1001 conferences"},
      // Oversized length bytes are cut when read; the records are carried as they are.
      {"ConfDescOversizedLengths", file,
       InEveryRecord(record, 0,
                     [](std::string& r, const fs::path&) {
                       r[confdesc::kNameOffset] = '\xFF';
                     }),
       End::kProcessed, {}, 0, ExpectConfDescRenumbered},
      {"ConfDescGarbageNumbers", file, InEveryRecord(record, 0, PutU16At(confdesc::kNumberOffset, 0xFFFF)),
       End::kProcessed, {}, 0, ExpectConfDescRenumbered},
      {"ConfDescNamesWithEveryByte", file,
       [](std::string& bytes, const fs::path&) {
         const std::string every = Garbage(256);
         for (int k = 0; k < kConferences; ++k) {
           const std::string name = (every + every).substr(static_cast<size_t>(k) * 19, 25);
           bytes[k * confdesc::kRecordSize] = 25;
           bytes.replace(k * confdesc::kRecordSize + 1, 25, name);
         }
       },
       End::kProcessed, {}, 0, ExpectConfDescRenumbered},
      // A message directory that does not resolve would let renames find nothing.
      {"ConfDescMessagePathOversized", file,
       PutBytesAt(3 * record + confdesc::kMessagePathOffset, "\xFF" + Garbage(67, 3)), End::kFatal, "Error opening: "},
      {"ConfDescMessagePathWithNul", file,
       PutBytesAt(3 * record + confdesc::kMessagePathOffset, std::string("\x0A" "C:\\WC\0MSG\\", 11)), End::kFatal,
       "Error opening: "},
      // Counts that disagree: MAKEWILD.DAT counts 14, CONFDESC.DAT holds fewer or more.
      {"ConfDescFewerThanCounted", file, CutTo(10 * record), End::kProcessed, {}, 0,
       [](const Outcome& outcome) { EXPECT_EQ(outcome.File("WC30/CONFDESC.DAT").size(), 9 * confdesc::kRecordSize); }},
      {"ConfDescMoreThanCounted", file,
       [](std::string& bytes, const fs::path&) { bytes += bytes.substr(4 * confdesc::kRecordSize, 2 * confdesc::kRecordSize); },
       End::kProcessed, {}, 0,
       [](const Outcome& outcome) { EXPECT_EQ(outcome.File("WC30/CONFDESC.DAT").size(), 15 * confdesc::kRecordSize); }},
  };
}

std::vector<Case> BoardRecordCases() {
  const char* makewild = "WC30/MAKEWILD.DAT";
  const char* nodeinfo = "WC30/NODEINFO.DAT";
  const char* seclevel = "WC30/SECLEVEL.DAT";
  const char* allusers = "WC30/ALLUSERS.DAT";
  const size_t user_record = allusers::RecordLength(kConferences);
  return {
      {"MakewildEmpty", makewild, SetTo(""), End::kFatal, "File too short: C:\\WC30\\MAKEWILD.DAT holds 0 bytes"},
      {"MakewildTruncated", makewild, CutTo(makewild::kRecordSize - 379), End::kFatal,
       "File too short: C:\\WC30\\MAKEWILD.DAT holds"},
      {"MakewildCountTooLarge", makewild, PutU16At(makewild::kConferenceCountOffset, 1001), End::kFatal,
       "MAKEWILD.DAT holds 1001 conferences"},
      {"MakewildCountFFFF", makewild, PutU16At(makewild::kConferenceCountOffset, 0xFFFF), End::kFatal,
       "MAKEWILD.DAT holds 65535 conferences"},
      // The count disagrees with ALLUSERS.DAT's records: renumbering would scramble users.
      {"MakewildCountDisagreesWithUsers", makewild, PutU16At(makewild::kConferenceCountOffset, kConferences - 1),
       End::kFatal, "ALLUSERS.DAT: records of"},
      {"MakewildUserPathOversized", makewild, PutBytesAt(makewild::kUserPathOffset, "\xFF" "C:\\WC30\\" + Garbage(59, 5)),
       End::kFailure, {}, ENOENT},
      {"MakewildUserPathMissing", makewild, PutBytesAt(makewild::kUserPathOffset, "\x0B" "C:\\NOWHERE\\"), End::kFailure,
       {}, ENOENT},
      {"MakewildNodeInfoPathMissing", makewild, PutBytesAt(makewild::kNodeInfoPathOffset, "\x0B" "C:\\NOWHERE\\"),
       End::kFatal, "Error opening: C:\\NOWHERE\\NODEINFO.DAT"},
      {"MakewildNodeInfoPathWithNul", makewild,
       PutBytesAt(makewild::kNodeInfoPathOffset, std::string("\x08" "C:\\W\0C30", 9)), End::kFatal, "Error opening: "},
      // Only the first record is the board's; a trailing piece is never touched.
      {"MakewildTrailingPiece", makewild, AppendBytes(Garbage(2000, 9)), End::kProcessed, {}, 0,
       TailKept(makewild, makewild::kRecordSize)},

      {"NodeInfoEmpty", nodeinfo, SetTo(""), End::kFatal, "File too short: C:\\WC30\\NODEINFO.DAT holds 0 bytes"},
      {"NodeInfoTruncated", nodeinfo, CutTo(nodeinfo::kRecordSize - 1), End::kFatal,
       "File too short: C:\\WC30\\NODEINFO.DAT holds"},
      {"NodeInfoTrailingPiece", nodeinfo, AppendBytes(Garbage(100, 4)), End::kProcessed, {}, 0,
       TailKept(nodeinfo, nodeinfo::kRecordSize)},

      {"SecLevelEmpty", seclevel, SetTo(""), End::kProcessed, {}, 0, FileIs(seclevel, "")},
      // A level cut short would keep its old members under the new numbers.
      {"SecLevelTrailingPiece", seclevel, AppendBytes(Garbage(100, 6)), End::kFatal,
       "File ends in a partial record: C:\\WC30\\SECLEVEL.DAT holds 1876 bytes, 492 short of 4 records of 592"},
      {"SecLevelOversizedName", seclevel, InEveryRecord(seclevel::kRecordSize, 0, PutBytesAt(0, "\xFF")),
       End::kProcessed},
      // Every bit set, numbers beyond the board included: only the board's conferences
      // keep a bit, at their new numbers; the cleared one has none.
      {"SecLevelEveryBitSet", seclevel,
       InEveryRecord(seclevel::kRecordSize, 0,
                     PutBytesAt(seclevel::kLevelConferencesOffset, std::string(kConferenceBitSetSize, '\xFF'))),
       End::kProcessed, {}, 0,
       [](const Outcome& outcome) {
         std::string expected(kConferenceBitSetSize, '\0');
         for (int n = 0; n < kConferences - 1; ++n) {
           if (n != 2) expected[n / 8] = static_cast<char>(expected[n / 8] | (1 << (n % 8)));
         }
         const std::string& levels = outcome.File("WC30/SECLEVEL.DAT");
         for (size_t start = 0; start < levels.size(); start += seclevel::kRecordSize) {
           EXPECT_EQ(levels.substr(start + seclevel::kLevelConferencesOffset, kConferenceBitSetSize), expected);
         }
       }},

      {"AllUsersEmpty", allusers, SetTo(""), End::kFatal, "ALLUSERS.DAT too short"},
      {"AllUsersShorterThanItsHeader", allusers, CutTo(500), End::kFatal, "ALLUSERS.DAT too short"},
      {"AllUsersRecordLengthFFFFFFFF", allusers, PutU32At(allusers::kHeaderRecordLengthOffset, 0xFFFFFFFF), End::kFatal,
       "ALLUSERS.DAT: records of 4294967295 bytes"},
      {"AllUsersRecordLengthOfAnotherCount", allusers,
       PutU32At(allusers::kHeaderRecordLengthOffset, static_cast<uint32_t>(allusers::RecordLength(kConferences + 1))),
       End::kFatal, "ALLUSERS.DAT: records of"},
      // A trailing piece shorter than a record is no user: the rebuilt file holds whole
      // records only, and the backup keeps everything.
      {"AllUsersTrailingPiece", allusers, AppendBytes(Garbage(user_record / 2, 8)), End::kProcessed, {}, 0,
       All({BackupIsOld(allusers, "WC30/ALLUSERS.BKZ"),
            [=](const Outcome& outcome) {
              EXPECT_EQ(outcome.File(allusers).size(),
                        outcome.Before(allusers).size() / user_record * allusers::RecordLength(kConferences - 1));
            }})},
      {"AllUsersOversizedNamesAndCurrentConference", allusers,
       InEveryRecord(user_record, 1,
                     [](std::string& r, const fs::path& c) {
                       PutBytesAt(allusers::kUserNameOffset, "\xFF")(r, c);
                       PutU16At(allusers::kCurrentConferenceOffset, 0xFFFF)(r, c);
                     }),
       End::kProcessed, {}, 0,
       [](const Outcome& outcome) {
         const std::string& users = outcome.File("WC30/ALLUSERS.DAT");
         const size_t length = allusers::RecordLength(kConferences - 1);
         for (size_t start = length; start + length <= users.size(); start += length) {
           if (GetU32(Bytes(users), start + allusers::kDeletedMarkOffset) != 0) continue;  // carried as it was
           EXPECT_EQ(GetU16(Bytes(users), start + allusers::kCurrentConferenceOffset), 0) << "record at " << start;
         }
       }},
  };
}

std::vector<Case> MailFileCases() {
  const char* areas = "WILDMAIL/AREAS.BBS";
  const char* wm = "WILDMAIL/WM.CFG";
  const char* gomail = "GOMAIL/GOMAIL.DAT";
  const char* tnet = "WC30/TNET.CFG";
  const char* tomcat = "WC30/TOMCAT.CFG";
  const std::string huge(kHugeLine, 'x');
  const std::string every = EveryLineByte();
  return {
      {"AreasEmpty", areas, SetTo(""), End::kProcessed, {}, 0,
       All({FileIs(areas, ""), BackupIsOld(areas, "WILDMAIL/AREAS.BKZ")})},
      {"AreasGarbage", areas, SetTo(Garbage(65536, 12)), End::kProcessed, {}, 0,
       BackupIsOld(areas, "WILDMAIL/AREAS.BKZ")},
      {"AreasHugeLine", areas, AppendBytes("5 " + huge + "\r\n"), End::kProcessed, {}, 0,
       FileHolds(areas, "\r\n4 " + huge + "\r\n")},
      {"AreasEveryByteInALine", areas, AppendBytes("7 " + every + " END\r\n"), End::kProcessed, {}, 0,
       FileHolds(areas, "\r\n6 " + every + " END\r\n")},
      // No board has conference 1234: the line names no conference and goes.
      {"AreasFourDigitNumber", areas, AppendBytes("1234 TAG 1:2/3\r\n"), End::kProcessed, {}, 0,
       [](const Outcome& outcome) { EXPECT_EQ(outcome.File("WILDMAIL/AREAS.BBS").find("TAG 1:2/3"), std::string::npos); }},
      {"AreasCtrlZInTheMiddle", areas, PrependBytes("; header\r\n\x1A"), End::kProcessed, {}, 0,
       All({FileIs(areas, "; header\r\n"), BackupIsOld(areas, "WILDMAIL/AREAS.BKZ")})},

      {"WmEmpty", wm, SetTo(""), End::kProcessed, {}, 0, FileIs(wm, "")},
      {"WmGarbage", wm, SetTo(Garbage(65536, 13)), End::kProcessed, {}, 0, BackupIsOld(wm, "WILDMAIL/WM.BKZ")},
      {"WmHugeNetmailLine", wm, AppendBytes("NETMAIL 5 " + huge + "\r\n"), End::kProcessed, {}, 0,
       [](const Outcome& outcome) {
         const std::string& text = outcome.File("WILDMAIL/WM.CFG");
         EXPECT_EQ(text.substr(text.size() - 15), "\r\n  NETMAIL 4\r\n");
       }},
      {"WmFourDigitNumber", wm, AppendBytes("NETMAIL 1234\r\n"), End::kProcessed, {}, 0,
       FileHolds(wm, "\r\n; NETMAIL 1234\r\n")},

      // GOMAIL.DAT shorter than its record cannot be read; that must be known before
      // the first file changes, not after CONFDESC.DAT and the users were renumbered.
      {"GoMailEmpty", gomail, WithGoMail(SetTo("")), End::kFailure, {}, kDiskReadError},
      {"GoMailTruncated", gomail, WithGoMail(CutTo(gomail::kRecordSize - 1)), End::kFailure, {}, kDiskReadError},
      {"GoMailTrailingPiece", gomail, WithGoMail(AppendBytes(Garbage(77, 14))), End::kProcessed, {}, 0,
       TailKept(gomail, gomail::kRecordSize)},
      {"GoMailConferenceFFFF", gomail, WithGoMail(PutU16At(gomail::kConferenceOffset, 0xFFFF)), End::kProcessed, {}, 0,
       [](const Outcome& outcome) {
         EXPECT_EQ(GetU16(Bytes(outcome.File("GOMAIL/GOMAIL.DAT")), gomail::kConferenceOffset), 0);
         EXPECT_NE(outcome.errors.find("GoMail's conference 65535 no longer exists"), std::string::npos);
       }},

      {"TNetEmpty", tnet, SetTo(""), End::kProcessed, {}, 0, FileIs(tnet, "")},
      {"TNetGarbage", tnet, SetTo(Garbage(65536, 15)), End::kProcessed, {}, 0, BackupIsOld(tnet, "WC30/TNET.BKZ")},
      // A block cut short by the end of the file is completed with empty lines.
      {"TNetBlockAtTheEnd", tnet, AppendBytes("CONF 5\r\nonly line"), End::kProcessed, {}, 0,
       FileHolds(tnet, "\r\nCONF   4\r\nonly line\r\n\r\n\r\n\r\n")},
      {"TNetHugeLineInABlock", tnet, AppendBytes("CONF 6\r\n" + huge + "\r\n\r\n\r\n\r\n"), End::kProcessed, {}, 0,
       FileHolds(tnet, "\r\nCONF   5\r\n" + huge + "\r\n")},

      {"TomCatEmpty", tomcat, SetTo(""), End::kProcessed, {}, 0, FileIs(tomcat, "")},
      {"TomCatGarbage", tomcat, SetTo(Garbage(65536, 16)), End::kProcessed, {}, 0,
       BackupIsOld(tomcat, "WC30/TOMCAT.BKZ")},
      {"TomCatHugeLine", tomcat, AppendBytes("SHORTNAME 5 " + huge + "\r\n"), End::kProcessed, {}, 0,
       FileHolds(tomcat, "\r\nSHORTNAME 4 " + huge + "\r\n")},
  };
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (auto part : {ConfigurationCases(), ConfDescCases(), BoardRecordCases(), MailFileCases()}) {
    cases.insert(cases.end(), part.begin(), part.end());
  }
  return cases;
}

class BadInputTest : public ::testing::TestWithParam<Case> {
 protected:
  testing::TempDir dir_;
};

TEST_P(BadInputTest, GivesTheNormalTreatmentOrAClearErrorBeforeAnyChange) {
  const Case& c = GetParam();
  const Outcome outcome = RunCase(c, dir_.path());
  const std::string difference = FirstDifference(outcome.before, outcome.after);
  switch (c.end) {
    case End::kProcessed:
      // A problem the run reported and went on from (in TALVORN.ERR) makes the code 1.
      EXPECT_EQ(outcome.exit_code, outcome.errors.empty() ? kExitOk : kExitNonFatalErrors) << outcome.errors;
      ASSERT_TRUE(outcome.processed) << outcome.errors << outcome.screens.substr(outcome.screens.size() - 2100);
      ExpectConsistentBoard(outcome);
      break;
    case End::kNothingDone:
    case End::kRefused:
      EXPECT_EQ(outcome.exit_code, c.end == End::kRefused ? kExitConfiguration : kExitOk);
      EXPECT_FALSE(outcome.processed);
      EXPECT_EQ(difference, "");
      EXPECT_NE(outcome.screens.find(c.message), std::string::npos) << c.message;
      break;
    case End::kFatal:
      EXPECT_EQ(outcome.exit_code, kExitFatalReport);
      EXPECT_FALSE(outcome.processed);
      EXPECT_EQ(difference, "");
      EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.message << "\nTALVORN.ERR:\n" << outcome.errors;
      break;
    case End::kFailure:
      EXPECT_EQ(outcome.exit_code, kExitUnexpectedFailure) << outcome.errors;
      EXPECT_FALSE(outcome.processed);
      EXPECT_EQ(difference, "");
      EXPECT_NE(outcome.screens.find("Code = " + std::to_string(c.code) + " "), std::string::npos);
      break;
  }
  if (c.check) c.check(outcome);
}

INSTANTIATE_TEST_SUITE_P(EveryFileTheProgramReads, BadInputTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvorn
