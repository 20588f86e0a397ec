#include "run/run_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/plan_routes.h"
#include "model/processing_step.h"
#include "platform/content_hash.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

// Format 3 knows files by content alone; format 2 (by times as well) is still read.
constexpr std::string_view kHeader = "TALVORN JOURNAL 3";
constexpr std::string_view kHeaderV2 = "TALVORN JOURNAL 2";
constexpr const char* kUnfinishedJournal = "TALVORN.JNW";
constexpr char kLetters[] = {'A', 'B'};

using Fingerprint = DosFiles::FileFingerprint;

std::string JournalName(const std::string& wildcat_dir, char letter) {
  return wildcat_dir + "TALVORN.JN" + letter;
}

std::string AsideDirectoryName(char letter) { return std::string("TALVORN.UN") + letter; }

// The file in each aside directory that says which run made it.
std::string MarkerName(uint64_t run_id) {
  char text[24];
  std::snprintf(text, sizeof text, "RUN%016llX", static_cast<unsigned long long>(run_id));
  return text;
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Names go into the journal with the bytes that would break a line or a field escaped.
void AppendEncoded(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '~') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

std::string Decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ec == std::errc()) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

template <typename Integer>
std::optional<Integer> Number(std::string_view text, int base = 10) {
  Integer value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A name within a directory, for flushing the directory itself (a flush is of the
// directory that holds a name).
std::string NameIn(std::string directory) {
  if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
  return directory + "TALVORN.SYN";
}

size_t NameStart(std::string_view dos_name) {
  return SplitDosName(dos_name).directory.size();
}

std::string DirectoryOf(std::string_view dos_name) { return std::string(dos_name.substr(0, NameStart(dos_name))); }

uint64_t Seal(std::string_view content, uint64_t sum, int version) {
  return version >= 3 ? HashText(content, sum) : LegacyHashText(content, sum);
}

uint64_t FirstSum(int version) { return Seal(version >= 3 ? kHeader : kHeaderV2, 0, version); }

// Each line carries a checksum chained over every line before it: a line changed, left
// out or added by hand breaks the chain.
std::string Sealed(std::string_view content, uint64_t& sum) {
  sum = Seal(content, sum, 3);
  std::string line(content);
  line += " ~";
  line += Hex(sum);
  return line;
}

struct Original {
  std::string name;      // as the run named it
  std::string spelling;  // its directory entry, in its own letter case
  uint64_t size = 0;
  uint64_t partial = 0;  // the fingerprint's hash of head and tail
  std::optional<ContentHash> full;  // where another file of the run could look the same
  std::vector<std::string> route;  // the names the run gives it, in order

  // Where it goes back to.
  std::string Home() const {
    if (spelling.empty()) return name;
    return name.substr(0, NameStart(name)) + spelling;
  }
};

// A file the run wrote, as its last writer closed it.
struct WrittenFile {
  uint64_t size = 0;
  ContentHash hash;
  std::string name;
};

// What the run left under one of its names at the commit: a file it wrote, or an
// original (by its place in the journal).
struct LeftFile {
  std::string name;
  std::optional<WrittenFile> written;
  std::optional<size_t> original;
};

// A journal as read back.
struct JournalRecord {
  std::string file;  // the journal's own name
  std::string why_untrusted;  // empty when it proved itself
  int version = 3;
  uint64_t run_id = 0;
  uint64_t sequence = 0;
  int64_t begun_ns = 0;
  std::string aside;
  std::vector<std::string> aside_dirs;
  std::vector<Original> originals;
  struct Made {
    std::string name;
    bool temporary = false;  // a name a step creates a file under (never one the board reads)
  };
  std::vector<Made> made;
  std::vector<WrittenFile> written;
  std::vector<LeftFile> left;
  bool ready = false;      // its first part, written whole before any change, is all there
  bool committed = false;
  bool undoing = false;    // an undo began: it is finished, never checked again
  bool last_line_damaged = false;
  std::optional<uint64_t> left_count;  // as the commit line gives it
};

uint64_t NewRunId() {
  std::random_device random;
  const uint64_t id = (uint64_t{random()} << 32) ^ random() ^ static_cast<uint64_t>(std::time(nullptr));
  return id == 0 ? 1 : id;
}

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The content of one line, or why it is not one of ours.
std::optional<std::string_view> Unsealed(std::string_view line, uint64_t& sum, int version) {
  if (line.size() < 18 || line.substr(line.size() - 18, 2) != " ~") return std::nullopt;
  const std::optional<uint64_t> given = Number<uint64_t>(line.substr(line.size() - 16), 16);
  const std::string_view content = line.substr(0, line.size() - 18);
  const uint64_t expected = Seal(content, sum, version);
  if (!given || *given != expected) return std::nullopt;
  sum = expected;
  return content;
}

std::optional<WrittenFile> ParseWritten(std::string_view figures_and_name) {
  // "<size> <hash>\t<name>"
  const size_t tab = figures_and_name.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> figures = Split(figures_and_name.substr(0, tab), ' ');
  if (figures.size() != 2) return std::nullopt;
  const auto size = Number<uint64_t>(figures[0]);
  const auto hash = ContentHash::FromHex(figures[1]);
  if (!size || !hash) return std::nullopt;
  return WrittenFile{*size, *hash, Decode(figures_and_name.substr(tab + 1))};
}

bool PlainSpelling(const std::string& spelling) {
  return spelling.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos && spelling != "." &&
         spelling != "..";
}

// Reads one content line into `record`; false when it says something no journal says.
bool ReadJournalLine(std::string_view text, JournalRecord& record) {
  const size_t space = text.find(' ');
  const std::string_view key = text.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  const bool v3 = record.version >= 3;
  if (key == "run") {
    const auto id = Number<uint64_t>(rest, 16);
    if (!id) return false;
    record.run_id = *id;
  } else if (key == "sequence") {
    const auto sequence = Number<uint64_t>(rest);
    if (!sequence) return false;
    record.sequence = *sequence;
  } else if (key == "begun") {
    const auto begun = Number<int64_t>(rest);
    if (!begun) return false;
    record.begun_ns = *begun;
  } else if (key == "aside") {
    const std::string aside = Decode(rest);
    if (aside != AsideDirectoryName(kLetters[0]) && aside != AsideDirectoryName(kLetters[1])) return false;
    record.aside = aside;
  } else if (key == "asidedir") {
    record.aside_dirs.push_back(Decode(rest));
  } else if (key == "original") {
    // 3: "original <size> <partial> <full or -> <name>\t<spelling>[\t<route name>...]"
    // 2: "original <size> <partial> <modified> <name>\t<spelling>[\t<route name>...]"
    const std::vector<std::string_view> fields = Split(rest, '\t');
    const std::vector<std::string_view> head = Split(fields[0], ' ');
    if (fields.size() < 2 || head.size() != 4) return false;
    const auto size = Number<uint64_t>(head[0]);
    const auto partial = Number<uint64_t>(head[1], 16);
    if (!size || !partial) return false;
    Original original;
    original.size = *size;
    original.partial = *partial;
    if (v3 && head[2] != "-") {
      original.full = ContentHash::FromHex(head[2]);
      if (!original.full) return false;
    } else if (!v3 && !Number<int64_t>(head[2])) {
      return false;
    }
    original.name = Decode(head[3]);
    original.spelling = Decode(fields[1]);
    if (!PlainSpelling(original.spelling)) return false;
    for (size_t i = 2; i < fields.size(); ++i) original.route.push_back(Decode(fields[i]));
    record.originals.push_back(std::move(original));
  } else if (key == "made") {
    // 3: "made <t|b> <name>" (t: a temporary name, which the run takes its file from
    // again; b: a name the board reads)
    if (v3) {
      if (rest.size() < 2 || (rest[0] != 't' && rest[0] != 'b') || rest[1] != ' ') return false;
      record.made.push_back({Decode(rest.substr(2)), rest[0] == 't'});
    } else {
      record.made.push_back({Decode(rest), false});
    }
  } else if (text == "ready") {
    record.ready = true;
  } else if (key == "step") {
  } else if (key == "wrote") {
    // 2 gave a size and a time, which decide nothing: such a file is not known by content.
    if (!v3) return true;
    std::optional<WrittenFile> written = ParseWritten(rest);
    if (!written) return false;
    record.written.push_back(std::move(*written));
  } else if (key == "left" && v3) {
    // "left w <size> <hash>\t<name>" or "left o <index>\t<name>"
    LeftFile left;
    if (rest.starts_with("w ")) {
      left.written = ParseWritten(rest.substr(2));
      if (!left.written) return false;
      left.name = left.written->name;
    } else if (rest.starts_with("o ")) {
      const size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return false;
      const auto index = Number<size_t>(rest.substr(2, tab - 2));
      if (!index || *index >= record.originals.size()) return false;
      left.original = *index;
      left.name = Decode(rest.substr(tab + 1));
    } else {
      return false;
    }
    record.left.push_back(std::move(left));
  } else if (key == "committed") {
    record.committed = true;
    record.left_count = Number<uint64_t>(rest);
  } else if (text == "undoing") {
    record.undoing = true;
  } else {
    return false;
  }
  return true;
}

bool IsOwnName(std::string_view dos_name) {
  return UpperCaseCp437(dos_name.substr(NameStart(dos_name))).starts_with("TALVORN.");
}

// Every name a journal would have moved, made or removed must be one a run could have
// used: on the board (as the plan's names are checked), not one of Talvorn's own files,
// and an aside name only beside a name of the journal.
std::string CheckNames(DosFiles& files, const JournalRecord& record) {
  std::unordered_set<std::string> named;
  const auto on_board = [&](const std::string& name) -> std::string {
    if (name.empty() || files.IsOwnFile(name) || IsOwnName(name)) return "names a file that is no run's: " + name;
    const Containment where = files.CheckContainment(name);
    if (!where.inside()) return "names a file off the board (" + std::string(where.Why()) + "): " + name;
    return {};
  };
  for (const Original& original : record.originals) named.insert(UpperCaseCp437(original.name));
  for (const JournalRecord::Made& made : record.made) named.insert(UpperCaseCp437(made.name));
  std::unordered_set<std::string> aside_dirs;
  for (const std::string& name : named) aside_dirs.insert(UpperCaseCp437(AsideDirectoryOf(name, record.aside)));
  for (const Original& original : record.originals) {
    if (std::string why = on_board(original.name); !why.empty()) return why;
    for (const std::string& step : original.route) {
      const std::string upper = UpperCaseCp437(step);
      const std::string directory = upper.substr(0, NameStart(upper) == 0 ? 0 : NameStart(upper) - 1);
      if (!named.contains(upper) && !aside_dirs.contains(directory)) return "routes a file to a name of its own: " + step;
      if (std::string why = on_board(step); !why.empty()) return why;
    }
  }
  for (const JournalRecord::Made& made : record.made) {
    if (std::string why = on_board(made.name); !why.empty()) return why;
  }
  for (const std::string& directory : record.aside_dirs) {
    if (!aside_dirs.contains(UpperCaseCp437(directory))) return "names an aside directory of its own: " + directory;
  }
  return {};
}

std::optional<JournalRecord> ReadJournal(DosFiles& files, const std::string& name) {
  // Thousands of names in a few directories: each directory is listed once.
  DosFiles::Hold hold(files);
  if (!files.EntryExists(name)) return std::nullopt;
  JournalRecord record;
  record.file = name;
  const auto untrusted = [&](std::string why) {
    record.why_untrusted = std::move(why);
    return record;
  };
  // A link is never followed to a journal elsewhere: its orders would be another board's.
  if (!files.IsPlainFile(name)) return untrusted("it is no plain file (a link or a directory)");
  std::optional<TextReader> reader = files.OpenText(name);
  if (!reader) ThrowSystemFailure(errno, FailureSite::kOpen, name);
  std::string line;
  if (!reader->ReadLine(line) || (line != kHeader && line != kHeaderV2)) {
    reader->Close();
    return untrusted(line.starts_with("TALVORN JOURNAL") ? "written by another version of Talvorn"
                                                          : "it does not begin as Talvorn's journals do");
  }
  record.version = line == kHeader ? 3 : 2;
  uint64_t sum = FirstSum(record.version);
  bool cut_short = false;
  while (reader->ReadLine(line)) {
    const std::optional<std::string_view> content = Unsealed(line, sum, record.version);
    // Only the last line can have been cut short (each is flushed before the next
    // change); a bad line with more after it, or in the part written whole, is no
    // accident.
    if (!content) {
      if (!record.ready) return untrusted("its checksum does not match");
      cut_short = true;
      continue;
    }
    if (cut_short) return untrusted("its checksum does not match");
    if (!ReadJournalLine(*content, record)) return untrusted("it holds a line no journal holds");
  }
  reader->Close();
  record.last_line_damaged = cut_short;
  if (!record.ready || record.aside.empty() || record.run_id == 0) return untrusted("it is incomplete");
  if (std::string why = CheckNames(files, record); !why.empty()) return untrusted(why);
  return record;
}

std::vector<JournalRecord> ReadJournals(DosFiles& files, const std::string& wildcat_dir,
                                        std::vector<UntrustedJournal>* untrusted) {
  std::vector<JournalRecord> journals;
  for (const char letter : kLetters) {
    std::optional<JournalRecord> record = ReadJournal(files, JournalName(wildcat_dir, letter));
    if (!record) continue;
    if (!record->why_untrusted.empty()) {
      if (untrusted) untrusted->push_back({record->file, record->why_untrusted});
      continue;
    }
    journals.push_back(std::move(*record));
  }
  std::sort(journals.begin(), journals.end(),
            [](const JournalRecord& a, const JournalRecord& b) { return a.sequence < b.sequence; });
  return journals;
}

// An aside directory this journal's run made: a directory (no link) holding its marker.
bool IsOwnAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory) {
  return files.IsPlainDirectory(directory) && files.FileExists(directory + "\\" + MarkerName(record.run_id));
}

// Makes an aside directory of the run: it must be new, and carries the run's marker.
void MakeAsideDirectory(DosFiles& files, uint64_t run_id, const std::string& directory) {
  files.MakeNewDirectory(directory);
  std::optional<RecordFile> marker = files.CreateRecords(directory + "\\" + MarkerName(run_id), 1);
  if (!marker) ThrowSystemFailure(errno, FailureSite::kOpen, directory + "\\" + MarkerName(run_id));
  marker->Close();
}

void RemoveAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory) {
  if (!files.IsPlainDirectory(directory)) return;
  const std::string marker = directory + "\\" + MarkerName(record.run_id);
  if (files.FileExists(marker)) files.Erase(marker);
  files.RemoveDirectory(directory);  // only when empty: whatever was left stays with it
}

// Judges every name a put-back would write or remove, by the bytes each holds, and then
// (only when each holds what the journal says) returns the originals to their names and
// removes the files the run wrote. Works out everything before it changes anything, so
// that an undo can show exactly what it will do and refuse, and a start can refuse.
class PutBack {
 public:
  enum class Mode {
    kRollBack,      // a run that did not commit
    kUndo,          // a committed run, checked before anything changes
    kFinishUndo,    // an undo that began and was cut short
  };

  PutBack(DosFiles& files, const JournalRecord& record, Mode mode, const PutBackProgress& progress,
          std::map<size_t, DosFiles::FileIdentity> known_files = {})
      : files_(files), record_(record), mode_(mode), progress_(progress), known_files_(std::move(known_files)) {}

  // Looks, and decides; nothing changes.
  void Work() {
    const std::vector<Original>& originals = record_.originals;
    for (const std::string& directory : record_.aside_dirs) {
      usable_aside_[UpperCaseCp437(directory)] = IsOwnAsideDirectory(files_, record_, directory);
    }
    for (const JournalRecord::Made& made : record_.made) {
      auto [it, added] = made_.try_emplace(UpperCaseCp437(made.name), made.temporary);
      if (!added) it->second = it->second && made.temporary;
    }
    for (const WrittenFile& written : record_.written) written_.insert({written.size, written.hash});
    for (const WrittenFile& written : record_.written) written_sizes_.insert(written.size);
    for (const Original& original : originals) original_sizes_.insert(original.size);

    // Every name where an original may lie, looked at once.
    home_.resize(originals.size());
    staging_.resize(originals.size());
    route_.resize(originals.size());
    for (size_t i = 0; i < originals.size(); ++i) {
      home_[i] = SpotOf(originals[i].name);
      staging_[i] = SpotOf(StagingLocation(i));
      for (const std::string& step : originals[i].route) route_[i].push_back(SpotOf(step));
    }
    for (const JournalRecord::Made& made : record_.made) SpotOf(made.name);
    for (const LeftFile& left : record_.left) left_[SpotOf(left.name)] = &left;
    for (size_t i = 0; i < originals.size(); ++i) homes_.emplace(home_[i], i);
    for (size_t s = 0; s < spots_.size(); ++s) {
      if (progress_ && s % 256 == 0) progress_("Looking for the board's files", s, spots_.size());
      Spot& spot = spots_[s];
      if (!spot.usable || !files_.FileExists(spot.name)) continue;
      spot.present = true;
      const std::optional<DosFiles::FileStamp> stamp = files_.StampOf(spot.name);
      spot.size = stamp ? stamp->size : files_.RegularFileSize(spot.name);
      if (stamp) spot.id = stamp->id;
      if (original_sizes_.contains(spot.size)) {
        if (const std::optional<Fingerprint> print = files_.FingerprintOf(spot.name, record_.version < 3)) {
          spot.size = print->size;
          spot.partial = print->content;
        }
      }
    }
    Match();
    Decide();
  }

  const std::vector<std::string>& blocked() const { return outcome_.blocked; }
  const Restoration& outcome() const { return outcome_; }

  // Does what Work decided; nothing when anything blocked it.
  void Carry() {
    if (!outcome_.blocked.empty()) return;
    const std::vector<Original>& originals = record_.originals;
    // Originals away from their names are parked first, so that no name they go back to
    // is still held by another.
    size_t done = 0;
    for (size_t i = 0; i < originals.size(); ++i) {
      if (progress_ && ++done % 256 == 0) progress_("Putting the board's files back", done, originals.size() * 2);
      if (!claim_[i] || *claim_[i] == home_[i] || *claim_[i] == staging_[i]) continue;
      const std::string staging = spots_[staging_[i]].name;
      // Parked only in a directory of the run's own, made anew where it is missing.
      const std::string directory = AsideDirectoryOf(originals[i].name, record_.aside);
      if (own_aside_.insert(UpperCaseCp437(directory)).second && !IsOwnAsideDirectory(files_, record_, directory)) {
        MakeAsideDirectory(files_, record_.run_id, directory);
      }
      files_.Rename(spots_[*claim_[i]].name, staging);
    }
    for (const size_t s : removals_) {
      // One that will not go (read-only, put there by another program) is left.
      if (!files_.Erase(spots_[s].name) && files_.EntryExists(spots_[s].name)) {
        std::erase(outcome_.removed, spots_[s].name);
        outcome_.left.push_back(spots_[s].name + " (a file of the run's that would not go: left as found)");
      }
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      if (progress_ && ++done % 256 == 0) progress_("Putting the board's files back", done, originals.size() * 2);
      if (!claim_[i] || *claim_[i] == home_[i]) continue;
      if (files_.EntryExists(originals[i].name)) {
        // Taken between the look and now: the original stays parked, named.
        std::erase(outcome_.restored, originals[i].Home());
        outcome_.left.push_back(originals[i].Home() + " (its name is held by another file; the original is " +
                                spots_[staging_[i]].name + ")");
        continue;
      }
      files_.RenameKeepingCase(spots_[staging_[i]].name, originals[i].Home());
    }
    // Every name is back on the disk before the journal that leads to them goes.
    std::set<std::string> synced;
    for (const Original& original : originals) {
      if (synced.insert(UpperCaseCp437(DirectoryOf(original.name))).second) files_.SyncDirectoryOf(original.name);
    }
    for (const std::string& directory : record_.aside_dirs) RemoveAsideDirectory(files_, record_, directory);
    files_.EraseOrFail(record_.file);
    files_.SyncDirectoryOf(record_.file);
  }

 private:
  struct Spot {
    std::string name;
    bool usable = true;   // not inside an aside directory that is not the run's
    bool present = false;
    uint64_t size = 0;
    std::optional<uint64_t> partial;
    bool full_read = false;
    std::optional<ContentHash> full;
    std::optional<size_t> claimed_by;
    std::optional<DosFiles::FileIdentity> id;
  };

  std::string StagingLocation(size_t i) const {
    return AsideDirectoryOf(record_.originals[i].name, record_.aside) + "\\R" + std::to_string(i);
  }

  // One spot per file on the host, however the journal spelled its name.
  size_t SpotOf(const std::string& name) {
    std::string key = UpperCaseCp437(name);
    if (const std::optional<DosFiles::HostEntry> entry = files_.ResolveEntry(name)) {
      key.assign(entry->directory);
      key += '/';
      key += entry->name;
    }
    const auto [it, added] = spot_index_.try_emplace(std::move(key), spots_.size());
    if (added) {
      Spot spot;
      spot.name = name;
      const std::string upper = UpperCaseCp437(name);
      const size_t start = NameStart(upper);
      if (start > 0) {
        const auto aside = usable_aside_.find(upper.substr(0, start - 1));
        if (aside != usable_aside_.end()) spot.usable = aside->second;
      }
      spots_.push_back(std::move(spot));
    }
    return it->second;
  }

  // Every byte, read only where a size or fingerprint leaves two files alike.
  const std::optional<ContentHash>& Full(size_t s) {
    Spot& spot = spots_[s];
    if (!spot.full_read) {
      spot.full_read = true;
      spot.full = files_.FullContentOf(spot.name);
    }
    return spot.full;
  }

  // Holds bytes the run wrote.
  bool IsRunWrite(size_t s) {
    const Spot& spot = spots_[s];
    if (!spot.present || !written_sizes_.contains(spot.size)) return false;
    const std::optional<ContentHash>& full = Full(s);
    return full && written_.contains({spot.size, *full});
  }

  // Holds original `original`'s bytes, as far as its record tells.
  bool SameAsOriginal(size_t s, const Original& original) {
    const Spot& spot = spots_[s];
    if (!spot.present || !spot.partial || spot.size != original.size || *spot.partial != original.partial) return false;
    if (!original.full) return true;
    const std::optional<ContentHash>& full = Full(s);
    return full && *full == *original.full;
  }

  bool Holds(size_t s, size_t index, bool run_write_too) {
    const Original& original = record_.originals[index];
    if (spots_[s].claimed_by) return false;
    // Within the run that moved it, an original is known as the very file it was, what
    // another program wrote to it meanwhile included.
    if (const auto known = known_files_.find(index); known != known_files_.end() && spots_[s].present) {
      if (spots_[s].id == known->second) {
        if (!SameAsOriginal(s, original)) {
          outcome_.changed.push_back(original.Home() + " (written to by another program during the run; put back "
                                     "with what it wrote)");
        }
        return true;
      }
    }
    if (!SameAsOriginal(s, original)) return false;
    // Bytes the run wrote are an original only when nothing else is: a file rewritten
    // to what it held before.
    return run_write_too || original.full || !IsRunWrite(s);
  }

  void Claim(size_t i, size_t s) {
    claim_[i] = s;
    spots_[s].claimed_by = i;
  }

  // Files whose contents are alike are interchangeable: any of them under any of their
  // names gives back the same bytes. Each file goes to one original; the one at its own
  // name is preferred, then along its route.
  void Match() {
    const std::vector<Original>& originals = record_.originals;
    claim_.assign(originals.size(), std::nullopt);
    std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> alike;
    for (size_t i = 0; i < originals.size(); ++i) alike[{originals[i].size, originals[i].partial}].push_back(i);
    for (const bool run_write_too : {false, true}) {
      // A file parked by a put-back that was cut short is where it was parked.
      for (size_t i = 0; i < originals.size(); ++i) {
        if (!claim_[i] && Holds(staging_[i], i, run_write_too)) Claim(i, staging_[i]);
      }
      for (size_t i = 0; i < originals.size(); ++i) {
        if (!claim_[i] && Holds(home_[i], i, run_write_too)) Claim(i, home_[i]);
      }
      for (size_t i = 0; i < originals.size(); ++i) {
        for (auto s = route_[i].rbegin(); !claim_[i] && s != route_[i].rend(); ++s) {
          if (Holds(*s, i, run_write_too)) Claim(i, *s);
        }
      }
      for (const auto& [print, members] : alike) {
        if (members.size() < 2) continue;
        for (const size_t i : members) {
          for (const size_t j : members) {
            if (claim_[i]) break;
            for (const size_t s : {home_[j], staging_[j]}) {
              if (!claim_[i] && Holds(s, i, run_write_too)) Claim(i, s);
            }
            for (const size_t s : route_[j]) {
              if (!claim_[i] && Holds(s, i, run_write_too)) Claim(i, s);
            }
          }
        }
      }
    }
  }

  // What the run left at a spot, at its commit, is what it holds now.
  bool AsLeft(size_t s, const LeftFile& left) {
    if (left.written) {
      if (spots_[s].size != left.written->size) return false;
      const std::optional<ContentHash>& full = Full(s);
      return full && *full == left.written->hash;
    }
    return SameAsOriginal(s, record_.originals[*left.original]);
  }

  void Block(size_t s, std::string_view why) {
    if (blocked_spots_.insert(s).second) outcome_.blocked.push_back(spots_[s].name + " (" + std::string(why) + ")");
  }

  void Decide() {
    const std::vector<Original>& originals = record_.originals;
    if (mode_ == Mode::kUndo) {
      if (record_.version < 3) {
        outcome_.blocked.push_back(record_.file +
                                   " (written by an older Talvorn, whose record cannot tell the run's files by content)");
      } else if (record_.left_count != record_.left.size()) {
        // A commit whose record of what it left did not all reach the disk cannot tell
        // what changed since: nothing is undone on its word.
        outcome_.blocked.push_back(record_.file + " (incomplete)");
      }
      // Every name the run left a file under holds it still, and no other name of the
      // run's holds anything new: otherwise the board was used since.
      for (size_t s = 0; s < spots_.size(); ++s) {
        const Spot& spot = spots_[s];
        if (!spot.present || !spot.usable) continue;
        const auto left = left_.find(s);
        if (left != left_.end()) {
          if (!AsLeft(s, *left->second)) Block(s, "changed since the run");
        } else if (made_.contains(UpperCaseCp437(spot.name)) || homes_.contains(s)) {
          Block(s, "present where the run left no file");
        }
      }
    }
    for (size_t s = 0; s < spots_.size(); ++s) {
      Spot& spot = spots_[s];
      if (!spot.present || !spot.usable || spot.claimed_by) continue;
      if (IsRunWrite(s)) {
        removals_.push_back(s);
        outcome_.removed.push_back(spot.name);
        continue;
      }
      if (mode_ == Mode::kUndo) continue;  // judged above
      const auto home = homes_.equal_range(s);
      bool kept_at_home = false;
      for (auto it = home.first; it != home.second && !kept_at_home; ++it) {
        // An original changed where it lay, before the run moved it: it is that file, as
        // the board changed it, and stays.
        if (!claim_[it->second] && RouteUntouched(it->second)) {
          Claim(it->second, s);
          outcome_.changed.push_back(originals[it->second].Home() + " (changed since the run began; kept as it is)");
          kept_at_home = true;
        }
      }
      if (kept_at_home) continue;
      const auto made = made_.find(UpperCaseCp437(spot.name));
      const bool temporary = made != made_.end() && made->second && home.first == home.second;
      if (spot.size == 0 && (temporary || home.first != home.second)) {
        // A file the run had just made when it stopped, or one made since where an
        // original goes back: it holds no byte, and nothing is lost with it.
        removals_.push_back(s);
        outcome_.removed.push_back(spot.name);
        continue;
      }
      unknown_.insert(s);
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      if (!claim_[i]) {
        // Gone from every name the run gave it: when one of them holds a file no one can
        // tell, that may be it, changed since; putting back around it could lose that.
        std::optional<size_t> suspect;
        for (const size_t s : route_[i]) {
          if (unknown_.contains(s)) suspect = s;
        }
        if (unknown_.contains(staging_[i])) suspect = staging_[i];
        if (unknown_.contains(home_[i])) suspect = home_[i];
        if (suspect) {
          Block(*suspect, "changed since the run began: it may hold " + originals[i].Home() + ", changed");
        } else {
          outcome_.missing.push_back(originals[i].Home());
        }
        continue;
      }
      if (*claim_[i] != home_[i] && unknown_.contains(home_[i])) {
        // Its name must be free for it: what the board put there since is the board's.
        Block(home_[i], "new at a name the run emptied");
      }
      outcome_.restored.push_back(originals[i].Home());
    }
    for (const size_t s : unknown_) {
      if (!blocked_spots_.contains(s)) outcome_.left.push_back(spots_[s].name + " (not proved to be the run's: left as found)");
    }
    std::sort(outcome_.blocked.begin(), outcome_.blocked.end());
    if (!outcome_.blocked.empty()) {
      outcome_.restored.clear();
      outcome_.removed.clear();
      outcome_.left.clear();
      outcome_.changed.clear();
    }
  }

  // Every name of an original's route holds nothing, or its own original at home: the
  // run had not moved it, so what lies at its home is it, changed or not.
  bool RouteUntouched(size_t i) {
    for (const size_t s : route_[i]) {
      const Spot& spot = spots_[s];
      if (s == home_[i] || !spot.present) continue;
      if (!spot.claimed_by || home_[*spot.claimed_by] != s) return false;
    }
    return !spots_[staging_[i]].present;
  }

  DosFiles& files_;
  const JournalRecord& record_;
  Mode mode_;
  PutBackProgress progress_;
  std::map<size_t, DosFiles::FileIdentity> known_files_;  // in the run's own process only
  std::unordered_map<std::string, bool> usable_aside_;
  std::unordered_set<std::string> own_aside_;
  std::unordered_map<std::string, bool> made_;  // upper-case name: only ever a temporary one
  std::set<std::pair<uint64_t, ContentHash>> written_;
  std::set<uint64_t> written_sizes_;
  std::set<uint64_t> original_sizes_;
  std::vector<Spot> spots_;
  std::unordered_map<std::string, size_t> spot_index_;
  std::vector<size_t> home_, staging_;
  std::multimap<size_t, size_t> homes_;  // spot -> originals at home there
  std::map<size_t, const LeftFile*> left_;
  std::vector<std::vector<size_t>> route_;
  std::vector<std::optional<size_t>> claim_;
  std::vector<size_t> removals_;
  std::set<size_t> blocked_spots_;
  std::set<size_t> unknown_;  // present, and neither an original nor the run's
  Restoration outcome_;
};

Restoration PutBackNow(DosFiles& files, const JournalRecord& record, PutBack::Mode mode,
                       const PutBackProgress& progress, std::map<size_t, DosFiles::FileIdentity> known_files = {}) {
  DosFiles::Hold hold(files);
  files.LookAgain();
  PutBack put_back(files, record, mode, progress, std::move(known_files));
  put_back.Work();
  put_back.Carry();
  return put_back.outcome();
}

// A committed run's undo data, no longer wanted: the files it put aside (by the names
// its journal gives, in its own directories only) and its journal.
void Discard(DosFiles& files, const JournalRecord& record) {
  DosFiles::Hold hold(files);
  std::set<std::string> own;
  for (const std::string& directory : record.aside_dirs) {
    if (IsOwnAsideDirectory(files, record, directory)) own.insert(UpperCaseCp437(directory));
  }
  for (const Original& original : record.originals) {
    for (const std::string& step : original.route) {
      const std::string upper = UpperCaseCp437(step);
      const size_t start = NameStart(upper);
      if (start == 0 || !own.contains(upper.substr(0, start - 1))) continue;
      if (files.FileExists(step)) files.Erase(step);
    }
  }
  for (const std::string& directory : record.aside_dirs) {
    if (own.contains(UpperCaseCp437(directory))) RemoveAsideDirectory(files, record, directory);
  }
  files.EraseOrFail(record.file);
  files.SyncDirectoryOf(record.file);
}

std::optional<JournalRecord> LastCommitted(DosFiles& files, const std::string& wildcat_dir,
                                           std::vector<UntrustedJournal>* untrusted = nullptr) {
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir, untrusted);
  for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
    if (it->committed && !it->undoing) return std::move(*it);
  }
  return std::nullopt;
}

// The checksum the next line of a journal chains on.
uint64_t LastSum(DosFiles& files, const std::string& journal, int version) {
  std::optional<TextReader> reader = files.OpenText(journal);
  if (!reader) ThrowSystemFailure(errno, FailureSite::kOpen, journal);
  std::string line;
  uint64_t sum = FirstSum(version);
  reader->ReadLine(line);
  while (reader->ReadLine(line)) {
    if (!Unsealed(line, sum, version)) break;
  }
  reader->Close();
  return sum;
}

void FlushLine(DosFiles& files, const std::string& journal, std::string_view content, uint64_t& sum) {
  std::optional<TextWriter> writer = files.AppendText(journal);
  if (!writer) ThrowSystemFailure(errno, FailureSite::kOpen, journal);
  writer->WriteLine(Sealed(content, sum));
  writer->Sync();
  writer->Close();
}

bool ChangesName(FileUse use) {
  return use == FileUse::kOpen || use == FileUse::kRenameFrom || use == FileUse::kRenameTo ||
         use == FileUse::kErase || use == FileUse::kMoveAside || use == FileUse::kCreate;
}

std::string WrittenLine(std::string_view key, uint64_t size, const ContentHash& hash, std::string_view name) {
  std::string line(key);
  line += ' ';
  line += std::to_string(size);
  line += ' ';
  line += hash.Hex();
  line += '\t';
  AppendEncoded(line, name);
  return line;
}

}  // namespace

// Hears of each file the run writes, and records it before the file takes a board name.
class RunJournal::Recorder : public WriteRecorder {
 public:
  explicit Recorder(RunJournal& journal) : journal_(journal) {}

  void Written(std::string_view dos_name, uint64_t size, const std::optional<ContentHash>& hash) noexcept override {
    if (failure_) return;
    try {
      if (!hash) {
        ThrowRuntimeFailure(kDiskWriteError, FailureSite::kWrite,
                            std::string(dos_name) + ": written out of order, so it could not be recognised again");
      }
      journal_.AppendLine(WrittenLine("wrote", size, *hash, dos_name));
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void RenamingWritten(std::string_view) override { ThrowIfFailed(); }

  // What kept a file from its record, now that the run can stop for it.
  void ThrowIfFailed() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  RunJournal& journal_;
  std::exception_ptr failure_;
};

RunJournal::RunJournal(DosFiles& files, std::string wildcat_dir, std::string journal_name)
    : files_(files), wildcat_dir_(std::move(wildcat_dir)), journal_name_(std::move(journal_name)) {}

RunJournal::RunJournal(RunJournal&& other) noexcept
    : files_(other.files_),
      wildcat_dir_(std::move(other.wildcat_dir_)),
      journal_name_(std::move(other.journal_name_)),
      last_sum_(other.last_sum_),
      writer_(std::move(other.writer_)),
      names_(std::move(other.names_)),
      aside_dirs_(std::move(other.aside_dirs_)),
      original_ids_(std::move(other.original_ids_)),
      as_read_(std::move(other.as_read_)) {
  other.writer_.reset();
}

RunJournal::~RunJournal() {
  if (recorder_) files_.StopRecordingWrites();
}

void RunJournal::RecordWrites() {
  recorder_ = std::make_unique<Recorder>(*this);
  files_.RecordWrites(*recorder_);
}

void RunJournal::AppendLine(std::string_view content, bool flush) {
  if (!writer_) {
    writer_ = files_.AppendText(journal_name_);
    if (!writer_) ThrowSystemFailure(errno, FailureSite::kOpen, journal_name_);
    writer_->DeferSyncsTo(nullptr);  // each line is on the disk before the run goes on
  }
  uint64_t sum = last_sum_;
  const std::string line = Sealed(content, sum);
  try {
    writer_->WriteLine(line);
    if (flush) writer_->Sync();
  } catch (...) {
    // A writer that failed writes nothing more: the next line opens the journal anew.
    writer_.reset();
    throw;
  }
  last_sum_ = sum;
}

std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir) {
  // The letter the last committed run did not use.
  const std::optional<JournalRecord> last = LastCommitted(files, wildcat_dir);
  const char letter = last && last->file == JournalName(wildcat_dir, kLetters[0]) ? kLetters[1] : kLetters[0];
  return AsideDirectoryName(letter);
}

std::vector<std::string> AsideDirectoriesOf(const Plan& plan) {
  std::vector<std::string> directories;
  std::unordered_set<std::string> seen;
  std::string_view last;
  for (const PlannedFile& file : plan.files) {
    if (!ChangesName(file.use) || file.name.empty()) continue;
    const std::string_view directory = file.name.substr(0, NameStart(file.name));
    if (directory == last) continue;
    last = directory;
    const std::string aside = AsideDirectoryOf(file.name, plan.aside_directory);
    if (seen.insert(UpperCaseCp437(aside)).second) directories.push_back(aside);
  }
  return directories;
}

RunJournal RunJournal::Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan) {
  const char letter = plan.aside_directory.back();
  RunJournal journal(files, wildcat_dir, JournalName(wildcat_dir, letter));
  uint64_t sequence = 1;
  for (const JournalRecord& record : ReadJournals(files, wildcat_dir, nullptr)) {
    sequence = std::max(sequence, record.sequence + 1);
  }
  const uint64_t run_id = NewRunId();
  // Written whole under another name first: a journal under its own name is complete,
  // whatever a power failure kept of a file not yet flushed.
  const std::string unfinished = wildcat_dir + kUnfinishedJournal;
  if (files.EntryExists(unfinished)) {
    if (!files.IsPlainFile(unfinished)) {
      ThrowSystemFailure(ELOOP, FailureSite::kOpen, unfinished + " (a link or a directory where a journal goes)");
    }
    files.EraseOrFail(unfinished);
  }
  std::optional<TextWriter> writer = files.CreateText(unfinished);
  if (!writer) ThrowSystemFailure(errno, FailureSite::kOpen, unfinished);
  // Whatever stops the journal before its first change takes it away again.
  struct Unmade {
    DosFiles& files;
    const std::string& name;
    bool done = false;
    ~Unmade() {
      if (done) return;
      try {
        if (files.FileExists(name)) files.Erase(name);
      } catch (...) {
      }
    }
  } unmade{files, unfinished};
  uint64_t sum = FirstSum(3);
  writer->WriteLine(std::string(kHeader));
  writer->WriteLine(Sealed("run " + Hex(run_id), sum));
  writer->WriteLine(Sealed("sequence " + std::to_string(sequence), sum));
  writer->WriteLine(Sealed("begun " + std::to_string(NowNs()), sum));
  std::string line = "aside ";
  AppendEncoded(line, plan.aside_directory);
  writer->WriteLine(Sealed(line, sum));
  const std::vector<std::string> aside_dirs = AsideDirectoriesOf(plan);
  for (const std::string& directory : aside_dirs) {
    line.assign("asidedir ");
    AppendEncoded(line, directory);
    writer->WriteLine(Sealed(line, sum));
  }

  // The plan's names, each once; those present now are the originals, followed along
  // the names the steps will give them.
  const std::vector<uint32_t> first = FirstOfEachName(plan);
  const std::vector<PlannedFile>& planned = plan.files;
  std::vector<uint8_t> present(planned.size(), 0);  // 0 not asked, 1 absent, 2 present
  const auto is_present = [&](uint32_t entry) {
    if (present[entry] == 0) present[entry] = files.FileExists(planned[entry].name) ? 2 : 1;
    return present[entry] == 2;
  };
  std::vector<std::vector<std::string>> routes(planned.size());
  for (FileRoute& route : TraceRoutes(plan, first, is_present)) routes[route.entry] = std::move(route.names);
  // Per first name: bit 1 once taken as an original, bit 2 once made.
  std::vector<uint8_t> taken(planned.size(), 0);
  std::vector<uint32_t> made;
  // A name the run puts a file under and then takes it away from again is only ever the
  // run's (a temporary name); the board reads the others.
  std::vector<uint32_t> last_in(planned.size(), 0);
  std::vector<uint32_t> last_out(planned.size(), 0);
  std::vector<uint32_t> originals;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    const PlannedFile& file = planned[i];
    const uint32_t name = first[i];
    if (file.use == FileUse::kCreate || file.use == FileUse::kRenameTo) {
      if (!(std::exchange(taken[name], taken[name] | 2) & 2)) made.push_back(i);
      last_in[name] = i + 1;
    }
    if (file.use == FileUse::kRenameFrom || file.use == FileUse::kMoveAside || file.use == FileUse::kErase) {
      last_out[name] = i + 1;
    }
    if (!ChangesName(file.use) || (taken[name] & 1) || !is_present(name)) continue;
    taken[name] |= 1;
    originals.push_back(name);
  }
  // Thousands of files, each opened and read: side by side where the machine can.
  std::vector<std::string_view> original_names;
  original_names.reserve(originals.size());
  for (const uint32_t name : originals) original_names.push_back(planned[name].name);
  const std::vector<std::optional<DosFiles::FileFingerprint>> prints = files.FingerprintsOf(original_names);
  // Two originals the fingerprint cannot tell apart are told apart by all their bytes.
  std::map<std::pair<uint64_t, uint64_t>, size_t> alike;
  for (size_t k = 0; k < originals.size(); ++k) {
    // A file the journal could not recognise again could not be put back: the run stops
    // before its first change.
    if (!prints[k]) ThrowSystemFailure(errno != 0 ? errno : EACCES, FailureSite::kOpen, std::string(original_names[k]));
    ++alike[{prints[k]->size, prints[k]->content}];
  }
  for (size_t k = 0; k < originals.size(); ++k) {
    const uint32_t name = originals[k];
    const DosFiles::FileFingerprint& print = *prints[k];
    std::optional<ContentHash> full;
    if (alike[{print.size, print.content}] > 1) {
      full = files.FullContentOf(original_names[k]);
      if (!full) ThrowSystemFailure(errno != 0 ? errno : EACCES, FailureSite::kRead, std::string(original_names[k]));
    }
    const PlannedFile& original = planned[name];
    // Thousands of lines: each is made in one buffer.
    line.assign("original ");
    line += std::to_string(print.size);
    line += ' ';
    line += Hex(print.content);
    line += ' ';
    line += full ? full->Hex() : std::string("-");
    line += ' ';
    AppendEncoded(line, original.name);
    line += '\t';
    AppendEncoded(line, original.host_name.empty() ? original.name.substr(NameStart(original.name)) : original.host_name);
    for (const std::string& step : routes[name]) {
      line += '\t';
      AppendEncoded(line, step);
    }
    writer->WriteLine(Sealed(line, sum));
    journal.original_ids_.emplace(print.id, k);
    journal.as_read_.push_back(
        {routes[name].empty() ? std::string(original.name) : routes[name].back(), print, full});
    journal.names_.emplace_back(original.name);
  }
  for (const uint32_t i : made) {
    line.assign(last_out[first[i]] > last_in[first[i]] ? "made t " : "made b ");
    AppendEncoded(line, planned[i].name);
    writer->WriteLine(Sealed(line, sum));
    if (!(taken[first[i]] & 1)) journal.names_.emplace_back(planned[i].name);
  }
  writer->WriteLine(Sealed("ready", sum));
  writer->Sync();
  writer->Close();
  files.Rename(unfinished, journal.journal_name_);
  unmade.done = true;
  files.SyncDirectoryOf(journal.journal_name_);
  journal.last_sum_ = sum;
  journal.aside_dirs_ = aside_dirs;
  // The run's own directories, new and marked as its own, on the disk before anything
  // goes into them.
  for (const std::string& directory : aside_dirs) MakeAsideDirectory(files, run_id, directory);
  std::set<std::string> parents;
  for (const std::string& directory : aside_dirs) {
    files.SyncDirectoryOf(NameIn(directory));
    if (parents.insert(UpperCaseCp437(DirectoryOf(directory))).second) files.SyncDirectoryOf(directory);
  }
  // Open for the run's lines from here on, each flushed where it is written.
  journal.writer_ = files.AppendText(journal.journal_name_);
  if (!journal.writer_) ThrowSystemFailure(errno, FailureSite::kOpen, journal.journal_name_);
  journal.writer_->DeferSyncsTo(nullptr);
  return journal;
}

void RunJournal::StepBegins(const char* step_name) { AppendLine(std::string("step ") + step_name); }

void RunJournal::CheckOriginalsUnchanged() {
  std::vector<std::string_view> names;
  names.reserve(as_read_.size());
  for (const OriginalAsRead& original : as_read_) names.push_back(original.last_name);
  const std::vector<std::optional<DosFiles::FileFingerprint>> prints = files_.FingerprintsOf(names);
  for (size_t k = 0; k < as_read_.size(); ++k) {
    const OriginalAsRead& original = as_read_[k];
    bool same = prints[k] && prints[k]->SameContent(original.print);
    if (same && original.full) same = files_.FullContentOf(original.last_name) == original.full;
    if (!same) {
      throw StepError("Changed by another program while the run was under way: " + original.last_name +
                      " (the board is put back with what that program wrote; take the node down, then start "
                      "Talvorn again)");
    }
  }
}

void RunJournal::Commit() {
  if (recorder_) recorder_->ThrowIfFailed();  // a file it could not record fails the run here
  // Every file the run wrote, and every name it gave or took, is on the disk before the
  // run counts as done: the steps' flushes, then the directories of its names and the
  // undo directories beside them.
  files_.FlushDeferredSyncs();
  std::set<std::string> directories;
  std::optional<std::string_view> last_directory;
  for (const std::string& name : names_) {
    // Names come a directory at a time.
    const std::string_view directory = std::string_view(name).substr(0, NameStart(name));
    if (directory == last_directory) continue;
    last_directory = directory;
    directories.insert(std::string(directory));
  }
  for (const std::string& directory : aside_dirs_) directories.insert(directory + "\\");
  // Those within a directory first: what was put aside is in its new place before it is
  // gone from its old one.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (files_.DirectoryExists(*it)) files_.SyncDirectoryOf(NameIn(*it));
  }
  // What the run left under each of its names, by content: an undo finds any later
  // change, and a copy of the board with new times is undone all the same.
  size_t count = 0;
  for (const std::string& name : names_) {
    const std::optional<DosFiles::FileStamp> stamp = files_.KnownStampOf(name);
    if (!stamp) continue;
    if (const HashingIo* written = files_.WrittenFileAt(name); written && written->hash()) {
      AppendLine(WrittenLine("left w", written->size(), *written->hash(), name), false);
    } else if (const auto original = original_ids_.find(stamp->id); original != original_ids_.end()) {
      std::string line = "left o " + std::to_string(original->second) + "\t";
      AppendEncoded(line, name);
      AppendLine(line, false);
    } else {
      continue;  // unknown to the run: an undo finds it where the run left no file
    }
    ++count;
  }
  if (recorder_) {
    files_.StopRecordingWrites();
    recorder_.reset();
  }
  // What the run left, on the disk in one flush; the commit line is written through a
  // writer of its own: it lands whole or fails.
  if (writer_) {
    writer_->Sync();
    writer_->Close();
    writer_.reset();
  }
  // The count lets an undo tell a commit whose lines all reached the disk.
  try {
    AppendLine("committed " + std::to_string(count));
  } catch (const std::exception& failure) {
    // The line may be in the journal even though its write or flush failed: what the
    // journal says is what the next start will do, so that is what is said now.
    writer_.reset();
    std::optional<JournalRecord> record;
    try {
      record = ReadJournal(files_, journal_name_);
    } catch (...) {
    }
    if (record && record->why_untrusted.empty() && record->committed) throw CommitUncertain(failure.what());
    throw;
  }
  writer_->Close();
  writer_.reset();
  // The previous run's undo data goes once this run's commit is on the disk. It lies
  // under the other letter.
  for (const char other_letter : kLetters) {
    const std::string other = JournalName(wildcat_dir_, other_letter);
    if (other == journal_name_) continue;
    const std::optional<JournalRecord> journal = ReadJournal(files_, other);
    if (journal && journal->why_untrusted.empty() && journal->committed) Discard(files_, *journal);
  }
}

Restoration RunJournal::RollBack(const PutBackProgress& progress) {
  // This process saw every byte it wrote, recorded in the journal or not (a write that
  // failed for a full disk, say): those files are the run's by their content.
  const std::vector<WrittenFiles::Fact> written = files_.WrittenSoFar();
  if (recorder_) {
    files_.StopRecordingWrites();
    recorder_.reset();
  }
  writer_.reset();
  files_.DropDeferredSyncs();
  std::optional<JournalRecord> record = ReadJournal(files_, journal_name_);
  if (!record || !record->why_untrusted.empty() || record->committed) return {};
  for (const WrittenFiles::Fact& fact : written) record->written.push_back({fact.size, fact.hash, fact.dos_name});
  std::map<size_t, DosFiles::FileIdentity> known;
  for (const auto& [id, k] : original_ids_) known.emplace(k, id);
  return PutBackNow(files_, *record, PutBack::Mode::kRollBack, progress, std::move(known));
}

StartRecovery FinishUnfinishedJournals(DosFiles& files, const std::string& wildcat_dir,
                                       const PutBackProgress& progress) {
  StartRecovery result;
  // A journal never finished: the run stopped before its first change. A link of that
  // name is no journal of ours and is left for the sysop.
  const std::string unfinished = wildcat_dir + kUnfinishedJournal;
  if (files.EntryExists(unfinished)) {
    if (!files.IsPlainFile(unfinished)) {
      result.untrusted.push_back({unfinished, "it is no plain file (a link or a directory)"});
      return result;
    }
    files.EraseOrFail(unfinished);
  }
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir, &result.untrusted);
  if (!result.untrusted.empty()) return result;
  for (const JournalRecord& journal : journals) {
    if (journal.committed && !journal.undoing) continue;
    const Restoration done = PutBackNow(
        files, journal, journal.committed ? PutBack::Mode::kFinishUndo : PutBack::Mode::kRollBack, progress);
    if (!done.blocked.empty()) {
      // Nothing changed and the journal stays: what was written since is the sysop's.
      result.blocked.insert(result.blocked.end(), done.blocked.begin(), done.blocked.end());
      return result;
    }
    if (!result.restoration) result.restoration = Restoration{};
    Restoration& all = *result.restoration;
    all.restored.insert(all.restored.end(), done.restored.begin(), done.restored.end());
    all.removed.insert(all.removed.end(), done.removed.begin(), done.removed.end());
    all.missing.insert(all.missing.end(), done.missing.begin(), done.missing.end());
    all.left.insert(all.left.end(), done.left.begin(), done.left.end());
    all.changed.insert(all.changed.end(), done.changed.begin(), done.changed.end());
  }
  // Two committed runs' undo data: the commit was interrupted while discarding the
  // older one.
  journals = ReadJournals(files, wildcat_dir, nullptr);
  if (journals.size() > 1 && journals.front().committed && journals.back().committed) {
    Discard(files, journals.front());
  }
  return result;
}

JournalStatus InspectJournals(DosFiles& files, const std::string& wildcat_dir) {
  JournalStatus status;
  const std::string unfinished = wildcat_dir + kUnfinishedJournal;
  if (files.EntryExists(unfinished)) {
    if (files.IsPlainFile(unfinished)) {
      status.unfinished.push_back(std::string(kUnfinishedJournal) + ": a run that stopped before its first change");
    } else {
      status.untrusted.push_back({unfinished, "it is no plain file (a link or a directory)"});
    }
  }
  DosFiles::Hold hold(files);
  for (const JournalRecord& journal : ReadJournals(files, wildcat_dir, &status.untrusted)) {
    const std::string name = journal.file.substr(NameStart(journal.file));
    if (journal.committed && !journal.undoing) continue;
    status.unfinished.push_back(name + (journal.committed ? ": an undo that did not complete" : ": a run that did not complete"));
    // Judged as a start would judge it, changing nothing.
    PutBack put_back(files, journal,
                     journal.committed ? PutBack::Mode::kFinishUndo : PutBack::Mode::kRollBack, {});
    put_back.Work();
    status.blocked.insert(status.blocked.end(), put_back.blocked().begin(), put_back.blocked().end());
  }
  return status;
}

namespace {

// Works out what undoing the run of `record` does, and what stands in the way.
UndoCheck JudgeUndo(const JournalRecord& record, PutBack& put_back) {
  UndoCheck check;
  check.available = true;
  check.begun_ns = record.begun_ns;
  put_back.Work();
  check.blocked = put_back.blocked();
  const Restoration& outcome = put_back.outcome();
  for (const std::string& name : outcome.missing) check.blocked.push_back(name + " (not found to put back)");
  for (const std::string& name : outcome.left) check.blocked.push_back(name);
  check.restores = outcome.restored;
  check.removes = outcome.removed;
  return check;
}

}  // namespace

UndoCheck CheckUndo(DosFiles& files, const std::string& wildcat_dir) {
  DosFiles::Hold hold(files);
  files.LookAgain();
  std::vector<UntrustedJournal> untrusted;
  const std::optional<JournalRecord> record = LastCommitted(files, wildcat_dir, &untrusted);
  UndoCheck check;
  if (record) {
    PutBack put_back(files, *record, PutBack::Mode::kUndo, {});
    check = JudgeUndo(*record, put_back);
  }
  check.untrusted = std::move(untrusted);
  return check;
}

UndoResult UndoLastRun(DosFiles& files, const std::string& wildcat_dir, const PutBackProgress& progress) {
  DosFiles::Hold hold(files);
  files.LookAgain();
  UndoResult result;
  std::optional<JournalRecord> record = LastCommitted(files, wildcat_dir, &result.check.untrusted);
  if (!record) return result;
  // Judged again as the board stands now, and then carried out as judged.
  PutBack put_back(files, *record, PutBack::Mode::kUndo, progress);
  std::vector<UntrustedJournal> untrusted = std::move(result.check.untrusted);
  result.check = JudgeUndo(*record, put_back);
  result.check.untrusted = std::move(untrusted);
  if (!result.check.blocked.empty()) return result;
  // From here the undo is finished whatever happens, at the next start if need be.
  uint64_t sum = LastSum(files, record->file, record->version);
  if (record->version < 3) return result;  // judged blocked above; never reached
  FlushLine(files, record->file, "undoing", sum);
  put_back.Carry();
  result.done = put_back.outcome();
  return result;
}

bool IsUndoData(DosFiles& files, const std::string& wildcat_dir, const std::string& name) {
  const std::optional<JournalRecord> last = LastCommitted(files, wildcat_dir);
  if (!last) return false;
  const std::string upper = UpperCaseCp437(name);
  const char letter = last->aside.empty() ? '\0' : last->aside.back();
  return upper == "TALVORN.JN" + std::string(1, letter) || upper == "TALVORN.UN" + std::string(1, letter);
}

}  // namespace talvorn
