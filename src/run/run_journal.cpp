#include "run/run_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/plan_routes.h"
#include "platform/content_hash.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "TALVORN JOURNAL 2";
constexpr const char* kUnfinishedJournal = "TALVORN.JNW";
constexpr char kLetters[] = {'A', 'B'};
// A file the run made is written after the run began; a clock that steps back a little
// (file systems keep coarse times) must not make it look older.
constexpr int64_t kClockSlackNs = 2'000'000'000;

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
  const size_t split = dos_name.find_last_of("\\/:");
  return split == std::string_view::npos ? 0 : split + 1;
}

std::string DirectoryOf(std::string_view dos_name) { return std::string(dos_name.substr(0, NameStart(dos_name))); }

// Each line carries a checksum chained over every line before it: a line changed, left
// out or added by hand breaks the chain.
std::string Sealed(std::string_view content, uint64_t& sum) {
  sum = HashText(content, sum);
  std::string line(content);
  line += " ~";
  line += Hex(sum);
  return line;
}

struct Original {
  std::string name;      // as the run named it
  std::string spelling;  // its directory entry, in its own letter case
  Fingerprint print;
  std::vector<std::string> route;  // the names the run gives it, in order

  // Where it goes back to.
  std::string Home() const {
    if (spelling.empty()) return name;
    return name.substr(0, NameStart(name)) + spelling;
  }
};

// A journal as read back.
struct JournalRecord {
  std::string file;  // the journal's own name
  std::string why_untrusted;  // empty when it proved itself
  uint64_t run_id = 0;
  uint64_t sequence = 0;
  int64_t begun_ns = 0;
  std::string aside;
  std::vector<std::string> aside_dirs;
  std::vector<Original> originals;
  std::vector<std::string> made;
  struct Written {
    std::string name;
    uint64_t size = 0;
    int64_t modified_ns = 0;
  };
  std::vector<Written> written;
  bool ready = false;      // its first part, written whole before any change, is all there
  bool committed = false;
  bool undoing = false;    // an undo began: it is finished, never checked again
  std::optional<uint64_t> wrote_count;  // as the commit line gives it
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
std::optional<std::string_view> Unsealed(std::string_view line, uint64_t& sum) {
  if (line.size() < 18 || line.substr(line.size() - 18, 2) != " ~") return std::nullopt;
  const std::optional<uint64_t> given = Number<uint64_t>(line.substr(line.size() - 16), 16);
  const std::string_view content = line.substr(0, line.size() - 18);
  const uint64_t expected = HashText(content, sum);
  if (!given || *given != expected) return std::nullopt;
  sum = expected;
  return content;
}

// Reads one content line into `record`; false when it says something no journal says.
bool ReadJournalLine(std::string_view text, JournalRecord& record) {
  const size_t space = text.find(' ');
  const std::string_view key = text.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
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
    // "original <size> <content> <modified> <name>\t<spelling>[\t<route name>...]"
    const std::vector<std::string_view> fields = Split(rest, '\t');
    const std::vector<std::string_view> head = Split(fields[0], ' ');
    if (fields.size() < 2 || head.size() != 4) return false;
    const auto size = Number<uint64_t>(head[0]);
    const auto content = Number<uint64_t>(head[1], 16);
    const auto modified = Number<int64_t>(head[2]);
    if (!size || !content || !modified) return false;
    Original original;
    original.print = {*size, *modified, *content};
    original.name = Decode(head[3]);
    original.spelling = Decode(fields[1]);
    if (original.spelling.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
        original.spelling == "." || original.spelling == "..") {
      return false;
    }
    for (size_t i = 2; i < fields.size(); ++i) original.route.push_back(Decode(fields[i]));
    record.originals.push_back(std::move(original));
  } else if (key == "made") {
    record.made.push_back(Decode(rest));
  } else if (text == "ready") {
    record.ready = true;
  } else if (key == "step") {
  } else if (key == "wrote") {
    // "wrote <size> <modified>\t<name>"
    const size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::vector<std::string_view> figures = Split(rest.substr(0, tab), ' ');
    if (figures.size() != 2) return false;
    const auto size = Number<uint64_t>(figures[0]);
    const auto modified = Number<int64_t>(figures[1]);
    if (!size || !modified) return false;
    record.written.push_back({Decode(rest.substr(tab + 1)), *size, *modified});
  } else if (key == "committed") {
    record.committed = true;
    record.wrote_count = Number<uint64_t>(rest);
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
  for (const std::string& name : record.made) named.insert(UpperCaseCp437(name));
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
  for (const std::string& name : record.made) {
    if (std::string why = on_board(name); !why.empty()) return why;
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
  if (!files.FileExists(name)) return untrusted("it is no plain file");
  std::optional<TextReader> reader = files.OpenText(name);
  if (!reader) ThrowSystemFailure(EACCES, FailureSite::kOpen, name);
  std::string line;
  if (!reader->ReadLine(line) || line != kHeader) {
    reader->Close();
    return untrusted(line.starts_with("TALVORN JOURNAL") ? "written by another version of Talvorn"
                                                          : "it does not begin as Talvorn's journals do");
  }
  uint64_t sum = HashText(kHeader);
  bool cut_short = false;
  while (reader->ReadLine(line)) {
    const std::optional<std::string_view> content = Unsealed(line, sum);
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

// Finds every original by name and by what recognises it, removes what the run provably
// made, and returns the originals to their names. Works out everything before it changes
// anything, so that an undo can show exactly what it will do and refuse.
class PutBack {
 public:
  enum class Mode {
    kRollBack,      // a run that did not commit
    kUndo,          // a committed run, checked before anything changes
    kFinishUndo,    // an undo that began and was cut short
  };

  PutBack(DosFiles& files, const JournalRecord& record, Mode mode, const PutBackProgress& progress)
      : files_(files), record_(record), mode_(mode), progress_(progress) {}

  // Looks, and decides; nothing changes.
  void Work() {
    const std::vector<Original>& originals = record_.originals;
    for (const std::string& directory : record_.aside_dirs) {
      usable_aside_[UpperCaseCp437(directory)] = IsOwnAsideDirectory(files_, record_, directory);
    }
    for (const std::string& name : record_.made) made_.insert(UpperCaseCp437(name));
    for (const JournalRecord::Written& written : record_.written) wrote_[UpperCaseCp437(written.name)] = &written;
    std::set<uint64_t> sizes;
    for (const Original& original : originals) sizes.insert(original.print.size);

    // Every name where an original may lie, looked at once.
    home_.resize(originals.size());
    staging_.resize(originals.size());
    route_.resize(originals.size());
    for (size_t i = 0; i < originals.size(); ++i) {
      home_[i] = SpotOf(originals[i].name);
      staging_[i] = SpotOf(StagingLocation(i));
      for (const std::string& step : originals[i].route) route_[i].push_back(SpotOf(step));
    }
    for (const std::string& name : record_.made) SpotOf(name);
    for (size_t s = 0; s < spots_.size(); ++s) {
      if (progress_ && s % 256 == 0) progress_("Looking for the board's files", s, spots_.size());
      Spot& spot = spots_[s];
      if (!spot.usable || !files_.FileExists(spot.name)) continue;
      spot.present = true;
      const std::optional<DosFiles::FileStamp> stamp = files_.StampOf(spot.name);
      if (stamp && !sizes.contains(stamp->size)) {
        spot.print = Fingerprint{stamp->size, stamp->modified_ns, 0};
        spot.could_be_original = false;
      } else {
        spot.print = files_.FingerprintOf(spot.name);
      }
    }
    Match();
    Decide();
  }

  const std::vector<std::string>& blocked() const { return blocked_; }
  const Restoration& outcome() const { return outcome_; }

  // Does what Work decided.
  void Carry() {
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
        outcome_.left.push_back(spots_[s].name + " (not the run's, or it would not go: left as found)");
      }
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      if (progress_ && ++done % 256 == 0) progress_("Putting the board's files back", done, originals.size() * 2);
      if (!claim_[i] || *claim_[i] == home_[i] || blocked_home_.contains(i)) continue;
      if (files_.EntryExists(originals[i].name)) {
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
    bool could_be_original = true;
    std::optional<Fingerprint> print;
    std::optional<size_t> claimed_by;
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

  bool Holds(size_t s, const Original& original, bool exact) const {
    const Spot& spot = spots_[s];
    if (!spot.present || spot.claimed_by || !spot.could_be_original || !spot.print) return false;
    if (!spot.print->SameContent(original.print)) return false;
    return !exact || spot.print->modified_ns == original.print.modified_ns;
  }

  void Claim(size_t i, size_t s) {
    claim_[i] = s;
    spots_[s].claimed_by = i;
  }

  // Files whose contents are alike are interchangeable: any of them under any of their
  // names gives back the same bytes. Each file goes to one original; the one written
  // when the original was written is preferred, then the one at its own name.
  void Match() {
    const std::vector<Original>& originals = record_.originals;
    claim_.assign(originals.size(), std::nullopt);
    std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> alike;
    for (size_t i = 0; i < originals.size(); ++i) alike[{originals[i].print.size, originals[i].print.content}].push_back(i);
    // A file parked by a put-back that was cut short is where it was parked.
    for (size_t i = 0; i < originals.size(); ++i) {
      if (Holds(staging_[i], originals[i], false)) Claim(i, staging_[i]);
    }
    for (const bool exact : {true, false}) {
      for (size_t i = 0; i < originals.size(); ++i) {
        if (!claim_[i] && Holds(home_[i], originals[i], exact)) Claim(i, home_[i]);
      }
      for (size_t i = 0; i < originals.size(); ++i) {
        for (auto s = route_[i].rbegin(); !claim_[i] && s != route_[i].rend(); ++s) {
          if (Holds(*s, originals[i], exact)) Claim(i, *s);
        }
      }
      for (const auto& [print, members] : alike) {
        if (members.size() < 2) continue;
        for (const size_t i : members) {
          for (const size_t j : members) {
            if (claim_[i]) break;
            for (const size_t s : {home_[j], staging_[j]}) {
              if (!claim_[i] && Holds(s, originals[i], exact)) Claim(i, s);
            }
            for (const size_t s : route_[j]) {
              if (!claim_[i] && Holds(s, originals[i], exact)) Claim(i, s);
            }
          }
        }
      }
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      if (claim_[i]) continue;
      // Unseen: a file under none of its names. Its bytes may lie elsewhere already
      // (a twin at its name).
      outcome_.missing.push_back(originals[i].Home());
    }
    alike_ = std::move(alike);
  }

  bool MadeByRun(const Spot& spot) const {
    const std::string upper = UpperCaseCp437(spot.name);
    if (!made_.contains(upper)) return false;
    if (mode_ != Mode::kRollBack) {
      const auto wrote = wrote_.find(upper);
      return wrote != wrote_.end() && spot.print && wrote->second->size == spot.print->size &&
             wrote->second->modified_ns == spot.print->modified_ns;
    }
    return spot.print && spot.print->modified_ns >= record_.begun_ns - kClockSlackNs;
  }

  // A file whose bytes an original already claimed elsewhere: a copy the run made (a
  // file rewritten to the same bytes, say), and nothing is lost with it.
  bool CopyOfClaimed(const Spot& spot) const {
    if (!spot.print || !spot.could_be_original) return false;
    const auto group = alike_.find({spot.print->size, spot.print->content});
    if (group == alike_.end()) return false;
    return std::all_of(group->second.begin(), group->second.end(), [&](size_t i) { return claim_[i].has_value(); });
  }

  void Decide() {
    const std::vector<Original>& originals = record_.originals;
    std::set<size_t> homes;
    for (size_t i = 0; i < originals.size(); ++i) homes.insert(home_[i]);
    for (size_t s = 0; s < spots_.size(); ++s) {
      Spot& spot = spots_[s];
      const std::string upper = UpperCaseCp437(spot.name);
      const bool watched = made_.contains(upper) || homes.contains(s);
      if (mode_ == Mode::kUndo && watched && spot.usable) {
        // Anything under a name the run left a file under, other than as it left it, or
        // present where it left none, is the board's since.
        const auto wrote = wrote_.find(upper);
        if (spot.present && wrote == wrote_.end()) {
          blocked_.push_back(spot.name + " (present where the run left no file)");
          continue;
        }
        if (spot.present && (!spot.print || wrote->second->size != spot.print->size ||
                             wrote->second->modified_ns != spot.print->modified_ns)) {
          blocked_.push_back(spot.name + " (changed since the run)");
          continue;
        }
      }
      if (!spot.present || spot.claimed_by || !made_.contains(upper)) continue;
      if (CopyOfClaimed(spot) || MadeByRun(spot)) {
        removals_.push_back(s);
        outcome_.removed.push_back(spot.name);
      } else {
        outcome_.left.push_back(spot.name + " (not provably the run's: left as found)");
      }
    }
    // A name still held by a file that is no original and not the run's keeps it; its
    // original stays parked beside it.
    for (size_t i = 0; i < originals.size(); ++i) {
      if (!claim_[i] || *claim_[i] == home_[i]) continue;
      const Spot& home = spots_[home_[i]];
      const bool taken = home.present && !home.claimed_by &&
                         std::find(removals_.begin(), removals_.end(), home_[i]) == removals_.end();
      if (taken) {
        blocked_home_.insert(i);
        if (mode_ == Mode::kUndo) {
          blocked_.push_back(home.name + " (present where the run left no file)");
        } else {
          outcome_.left.push_back(originals[i].Home() + " (its name is held by another file; the original is " +
                                  spots_[staging_[i]].name + ")");
        }
      } else {
        outcome_.restored.push_back(originals[i].Home());
      }
    }
    std::sort(blocked_.begin(), blocked_.end());
    blocked_.erase(std::unique(blocked_.begin(), blocked_.end()), blocked_.end());
  }

  DosFiles& files_;
  const JournalRecord& record_;
  Mode mode_;
  PutBackProgress progress_;
  std::unordered_map<std::string, bool> usable_aside_;
  std::unordered_set<std::string> own_aside_;
  std::unordered_set<std::string> made_;
  std::unordered_map<std::string, const JournalRecord::Written*> wrote_;
  std::vector<Spot> spots_;
  std::unordered_map<std::string, size_t> spot_index_;
  std::vector<size_t> home_, staging_;
  std::vector<std::vector<size_t>> route_;
  std::vector<std::optional<size_t>> claim_;
  std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> alike_;
  std::vector<size_t> removals_;
  std::set<size_t> blocked_home_;
  std::vector<std::string> blocked_;
  Restoration outcome_;
};

Restoration PutBackNow(DosFiles& files, const JournalRecord& record, PutBack::Mode mode,
                       const PutBackProgress& progress) {
  DosFiles::Hold hold(files);
  files.LookAgain();
  PutBack put_back(files, record, mode, progress);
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

void FlushLine(DosFiles& files, const std::string& journal, std::string_view content, uint64_t& sum) {
  std::optional<TextWriter> writer = files.AppendText(journal);
  if (!writer) ThrowSystemFailure(EACCES, FailureSite::kOpen, journal);
  writer->WriteLine(Sealed(content, sum));
  writer->Sync();
  writer->Close();
}

// The checksum the next line of a journal chains on.
uint64_t LastSum(DosFiles& files, const std::string& journal) {
  std::optional<TextReader> reader = files.OpenText(journal);
  if (!reader) ThrowSystemFailure(EACCES, FailureSite::kOpen, journal);
  std::string line;
  uint64_t sum = HashText(kHeader);
  reader->ReadLine(line);
  while (reader->ReadLine(line)) {
    if (!Unsealed(line, sum)) break;
  }
  reader->Close();
  return sum;
}

bool ChangesName(FileUse use) {
  return use == FileUse::kOpen || use == FileUse::kRenameFrom || use == FileUse::kRenameTo ||
         use == FileUse::kErase || use == FileUse::kMoveAside || use == FileUse::kCreate;
}

}  // namespace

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
  if (files.FileExists(unfinished)) files.EraseOrFail(unfinished);
  std::optional<TextWriter> writer = files.CreateText(unfinished);
  if (!writer) ThrowSystemFailure(EEXIST, FailureSite::kOpen, unfinished);
  uint64_t sum = HashText(kHeader);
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
  std::vector<uint32_t> originals;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    const PlannedFile& file = planned[i];
    const uint32_t name = first[i];
    if (file.use == FileUse::kCreate || file.use == FileUse::kRenameTo) {
      if (!(std::exchange(taken[name], taken[name] | 2) & 2)) made.push_back(i);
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
  for (size_t k = 0; k < originals.size(); ++k) {
    const uint32_t name = originals[k];
    const std::optional<DosFiles::FileFingerprint>& print = prints[k];
    // A file the journal could not recognise again could not be put back: the run stops
    // before its first change.
    if (!print) ThrowSystemFailure(EACCES, FailureSite::kOpen, std::string(planned[name].name));
    const PlannedFile& original = planned[name];
    // Thousands of lines: each is made in one buffer.
    line.assign("original ");
    line += std::to_string(print->size);
    line += ' ';
    line += Hex(print->content);
    line += ' ';
    line += std::to_string(print->modified_ns);
    line += ' ';
    AppendEncoded(line, original.name);
    line += '\t';
    AppendEncoded(line, original.host_name.empty() ? original.name.substr(NameStart(original.name)) : original.host_name);
    for (const std::string& step : routes[name]) {
      line += '\t';
      AppendEncoded(line, step);
    }
    writer->WriteLine(Sealed(line, sum));
    journal.names_.emplace_back(original.name);
  }
  for (const uint32_t i : made) {
    line.assign("made ");
    AppendEncoded(line, planned[i].name);
    writer->WriteLine(Sealed(line, sum));
    if (!(taken[first[i]] & 1)) journal.names_.emplace_back(planned[i].name);
  }
  writer->WriteLine(Sealed("ready", sum));
  writer->Sync();
  writer->Close();
  files.Rename(unfinished, journal.journal_name_);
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
  return journal;
}

void RunJournal::StepBegins(const char* step_name) {
  FlushLine(files_, journal_name_, std::string("step ") + step_name, last_sum_);
}

void RunJournal::Commit() {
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
  std::optional<TextWriter> writer = files_.AppendText(journal_name_);
  if (!writer) ThrowSystemFailure(EACCES, FailureSite::kOpen, journal_name_);
  // What the run left under each of its names: an undo finds any later change.
  size_t count = 0;
  std::string line;
  for (const std::string& name : names_) {
    const std::optional<DosFiles::FileStamp> stamp = files_.KnownStampOf(name);
    if (!stamp) continue;
    line.assign("wrote ");
    line += std::to_string(stamp->size);
    line += ' ';
    line += std::to_string(stamp->modified_ns);
    line += '\t';
    AppendEncoded(line, name);
    writer->WriteLine(Sealed(line, last_sum_));
    ++count;
  }
  // The count lets an undo tell a commit whose lines all reached the disk.
  writer->WriteLine(Sealed("committed " + std::to_string(count), last_sum_));
  writer->Sync();
  writer->Close();
  // The previous run's undo data goes once this run's commit is on the disk. It lies
  // under the other letter.
  for (const char letter : kLetters) {
    const std::string other = JournalName(wildcat_dir_, letter);
    if (other == journal_name_) continue;
    const std::optional<JournalRecord> journal = ReadJournal(files_, other);
    if (journal && journal->why_untrusted.empty() && journal->committed) Discard(files_, *journal);
  }
}

Restoration RunJournal::RollBack(const PutBackProgress& progress) {
  files_.DropDeferredSyncs();
  const std::optional<JournalRecord> record = ReadJournal(files_, journal_name_);
  if (!record || !record->why_untrusted.empty() || record->committed) return {};
  return PutBackNow(files_, *record, PutBack::Mode::kRollBack, progress);
}

StartRecovery FinishUnfinishedJournals(DosFiles& files, const std::string& wildcat_dir,
                                       const PutBackProgress& progress) {
  StartRecovery result;
  // A journal never finished: the run stopped before its first change.
  if (files.FileExists(wildcat_dir + kUnfinishedJournal)) files.EraseOrFail(wildcat_dir + kUnfinishedJournal);
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir, &result.untrusted);
  if (!result.untrusted.empty()) return result;
  for (const JournalRecord& journal : journals) {
    if (journal.committed && !journal.undoing) continue;
    const Restoration done = PutBackNow(
        files, journal, journal.committed ? PutBack::Mode::kFinishUndo : PutBack::Mode::kRollBack, progress);
    if (!result.restoration) result.restoration = Restoration{};
    Restoration& all = *result.restoration;
    all.restored.insert(all.restored.end(), done.restored.begin(), done.restored.end());
    all.removed.insert(all.removed.end(), done.removed.begin(), done.removed.end());
    all.missing.insert(all.missing.end(), done.missing.begin(), done.missing.end());
    all.left.insert(all.left.end(), done.left.begin(), done.left.end());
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
  if (files.FileExists(wildcat_dir + kUnfinishedJournal)) {
    status.unfinished.push_back(std::string(kUnfinishedJournal) + ": a run that stopped before its first change");
  }
  for (const JournalRecord& journal : ReadJournals(files, wildcat_dir, &status.untrusted)) {
    const std::string name = journal.file.substr(NameStart(journal.file));
    if (!journal.committed) {
      status.unfinished.push_back(name + ": a run that did not complete");
    } else if (journal.undoing) {
      status.unfinished.push_back(name + ": an undo that did not complete");
    }
  }
  return status;
}

namespace {

// Works out what undoing the run of `record` does, and what stands in the way.
UndoCheck JudgeUndo(const JournalRecord& record, PutBack& put_back) {
  UndoCheck check;
  check.available = true;
  check.begun_ns = record.begun_ns;
  // A commit whose record of what it left did not all reach the disk cannot tell what
  // changed since: nothing is undone on its word.
  if (record.wrote_count != record.written.size()) check.blocked.push_back(record.file + " (incomplete)");
  put_back.Work();
  check.blocked.insert(check.blocked.end(), put_back.blocked().begin(), put_back.blocked().end());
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
  uint64_t sum = LastSum(files, record->file);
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
