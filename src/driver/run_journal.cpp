#include "driver/run_journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "TALVORN JOURNAL 1";
constexpr std::string_view kCommitted = "state committed";
constexpr std::string_view kUndoing = "state undoing";
constexpr const char* kUnfinishedJournal = "TALVORN.JNW";
constexpr char kLetters[] = {'A', 'B'};

using Identity = DosFiles::FileIdentity;

std::string JournalName(const std::string& wildcat_dir, char letter) {
  return wildcat_dir + "TALVORN.JN" + letter;
}

std::string AsideDirectoryName(char letter) { return std::string("TALVORN.UN") + letter; }

// Names go into the journal with the bytes that would break a line or a field escaped.
void AppendEncoded(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

std::string Encode(std::string_view name) {
  std::string out;
  AppendEncoded(out, name);
  return out;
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

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

size_t NameStart(std::string_view dos_name) {
  const size_t split = dos_name.find_last_of("\\/:");
  return split == std::string_view::npos ? 0 : split + 1;
}

struct Original {
  std::string name;      // as the run named it
  std::string spelling;  // its directory entry, in its own letter case
  Identity id;

  // Where it goes back to.
  std::string Home() const {
    if (spelling.empty()) return name;
    return name.substr(0, NameStart(name)) + spelling;
  }
};

// Where a rollback parks an original on its way home: in the aside directory beside its
// name, under a name made of its place in the journal, so that a restarted rollback finds
// it.
std::string StagingLocation(const Original& original, size_t index, std::string_view aside) {
  return AsideDirectoryOf(original.name, aside) + "\\R" + std::to_string(index);
}

// A journal as read back.
struct JournalRecord {
  std::string file;  // the journal's own name
  uint64_t sequence = 0;
  std::string aside;
  std::vector<Original> originals;
  std::vector<std::string> made;
  struct Written {
    std::string name;
    std::string stamp;
  };
  std::vector<Written> written;
  bool committed = false;
  bool undoing = false;  // an undo began: it is finished, never checked again
  std::optional<uint64_t> wrote_count;  // as the commit line gives it
};

std::string StampText(const std::optional<DosFiles::FileStamp>& stamp) {
  if (!stamp) return "absent";
  return std::to_string(stamp->id.device) + " " + std::to_string(stamp->id.inode) + " " +
         std::to_string(stamp->size) + " " + std::to_string(stamp->modified_ns);
}

// A line that does not read (a journal cut short by a power failure, or garbage) is
// passed over: every line is whole or missing, since each is flushed before the next
// change, and only the lines before the first change matter for putting back.
void ReadJournalLine(std::string_view text, JournalRecord& record) {
  const size_t space = text.find(' ');
  const std::string_view key = text.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  if (text.starts_with(kCommitted) && (text.size() == kCommitted.size() || text[kCommitted.size()] == ' ')) {
    record.committed = true;
    record.wrote_count = Number(text.substr(std::min(text.size(), kCommitted.size() + 1)));
  } else if (text == kUndoing) {
    record.undoing = true;
  } else if (key == "sequence") {
    record.sequence = Number(rest).value_or(0);
  } else if (key == "aside") {
    const std::string aside = Decode(rest);
    // Only one of the two names the program gives; anything else is no journal of ours.
    if (aside == AsideDirectoryName(kLetters[0]) || aside == AsideDirectoryName(kLetters[1])) record.aside = aside;
  } else if (key == "original") {
    // "original <device> <inode> <name>\t<spelling>"
    const size_t first = rest.find(' ');
    const size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
    const size_t tab = rest.find('\t');
    if (second == std::string_view::npos || tab == std::string_view::npos || tab < second) return;
    const std::optional<uint64_t> device = Number(rest.substr(0, first));
    const std::optional<uint64_t> inode = Number(rest.substr(first + 1, second - first - 1));
    if (!device || !inode) return;
    Original original;
    original.id.device = static_cast<dev_t>(*device);
    original.id.inode = static_cast<ino_t>(*inode);
    original.name = Decode(rest.substr(second + 1, tab - second - 1));
    original.spelling = Decode(rest.substr(tab + 1));
    if (original.spelling.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
        original.spelling == "." || original.spelling == "..") {
      original.spelling.clear();
    }
    record.originals.push_back(std::move(original));
  } else if (key == "made") {
    record.made.push_back(Decode(rest));
  } else if (key == "wrote") {
    // "wrote <stamp>\t<name>"
    const size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return;
    record.written.push_back({Decode(rest.substr(tab + 1)), std::string(rest.substr(0, tab))});
  }
}

std::optional<JournalRecord> ReadJournal(DosFiles& files, const std::string& name) {
  if (!files.FileExists(name)) return std::nullopt;
  std::optional<TextReader> reader = files.OpenText(name);
  if (!reader) ThrowSystemFailure(EACCES, FailureSite::kOpen, name);
  JournalRecord record;
  record.file = name;
  std::string line;
  // A journal cut short before its header was flushed: nothing had changed yet.
  if (reader->ReadLine(line) && line == kHeader) {
    while (reader->ReadLine(line)) ReadJournalLine(line, record);
  }
  reader->Close();
  if (record.aside.empty()) {
    // Nothing can have been moved before the aside line was on the disk.
    record.originals.clear();
    record.made.clear();
  }
  return record;
}

std::vector<JournalRecord> ReadJournals(DosFiles& files, const std::string& wildcat_dir) {
  std::vector<JournalRecord> journals;
  for (const char letter : kLetters) {
    if (std::optional<JournalRecord> record = ReadJournal(files, JournalName(wildcat_dir, letter))) {
      journals.push_back(std::move(*record));
    }
  }
  std::sort(journals.begin(), journals.end(),
            [](const JournalRecord& a, const JournalRecord& b) { return a.sequence < b.sequence; });
  return journals;
}

// Every name under which the run may have left a file, each once. DOS names compare
// without letter case; a file reached by two spellings of its directory would be named
// twice, which putting back takes in its stride (it finds files by identity).
class Locations {
 public:
  void Add(const std::string& name) {
    if (seen_.insert(UpperCaseCp437(name)).second) names_.push_back(name);
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;
};

bool SameHostFile(const DosFiles& files, const std::string& a, const std::string& b) {
  const std::optional<fs::path> host_a = files.Resolve(a);
  const std::optional<fs::path> host_b = files.Resolve(b);
  return host_a && host_b && host_a->lexically_normal() == host_b->lexically_normal();
}

Locations RunLocations(const JournalRecord& record) {
  Locations locations;
  for (const Original& original : record.originals) locations.Add(original.name);
  for (const std::string& name : record.made) locations.Add(name);
  for (const Original& original : record.originals) locations.Add(AsideLocation(original.name, record.aside));
  for (const std::string& name : record.made) locations.Add(AsideLocation(name, record.aside));
  return locations;
}

std::set<std::string> AsideDirectories(const JournalRecord& record) {
  std::set<std::string> directories;
  for (const Original& original : record.originals) directories.insert(AsideDirectoryOf(original.name, record.aside));
  for (const std::string& name : record.made) directories.insert(AsideDirectoryOf(name, record.aside));
  return directories;
}

// Returns every original to its name and removes what the run made. Each phase can be
// interrupted and run again: an original is found by its identity wherever it is.
Restoration PutBack(DosFiles& files, const JournalRecord& record) {
  // Thousands of names in a few directories: each directory is listed once.
  DosFiles::Hold hold(files);
  files.LookAgain();
  Restoration result;
  const std::vector<Original>& originals = record.originals;
  std::multimap<Identity, size_t> by_identity;
  for (size_t i = 0; i < originals.size(); ++i) by_identity.emplace(originals[i].id, i);
  const Locations locations = RunLocations(record);
  const auto staging = [&](size_t i) { return StagingLocation(originals[i], i, record.aside); };
  const auto at_home = [&](size_t i) {
    return files.FileExists(originals[i].name) && files.IdentityOf(originals[i].name) == originals[i].id;
  };

  // Originals away from their names are parked first, so that no name they go back to
  // is still held by another. A second link to a file already at home or parked (a
  // board whose files were hard links of each other) is only a name, and goes.
  for (const std::string& location : locations.names()) {
    if (!files.FileExists(location)) continue;
    const std::optional<Identity> id = files.IdentityOf(location);
    if (!id) continue;
    const auto [first, last] = by_identity.equal_range(*id);
    if (first == last) continue;
    std::optional<size_t> wanted;
    bool home = false;
    for (auto it = first; it != last; ++it) {
      if (SameHostFile(files, location, originals[it->second].name)) home = true;
      if (!wanted && !at_home(it->second) && !files.FileExists(staging(it->second))) wanted = it->second;
    }
    if (home) continue;
    if (wanted) {
      files.MakeDirectory(AsideDirectoryOf(originals[*wanted].name, record.aside));
      files.Rename(location, staging(*wanted));
    } else {
      files.EraseOrFail(location);
    }
  }
  // What is left under the run's names and is no original, the run made; unless it
  // will not go (a read-only file another program put there), which is left alone, or
  // kept aside when an original needs its name.
  std::set<std::string> homes;
  for (const Original& original : originals) {
    if (const std::optional<fs::path> host = files.Resolve(original.name)) homes.insert(host->lexically_normal().string());
  }
  size_t kept = 0;
  for (const std::string& location : locations.names()) {
    if (!files.FileExists(location)) continue;
    const std::optional<Identity> id = files.IdentityOf(location);
    if (id && by_identity.count(*id) != 0) continue;
    if (files.Erase(location)) {
      result.removed.push_back(location);
      continue;
    }
    const std::optional<fs::path> host = files.Resolve(location);
    if (host && homes.count(host->lexically_normal().string()) != 0) {
      std::string aside;
      do {
        aside = AsideDirectoryOf(location, record.aside) + "\\K" + std::to_string(kept++);
      } while (files.EntryExists(aside));
      files.MakeDirectory(AsideDirectoryOf(location, record.aside));
      files.Rename(location, aside);
    }
    result.left.push_back(location);
  }
  for (size_t i = 0; i < originals.size(); ++i) {
    if (files.FileExists(staging(i))) {
      files.RenameKeepingCase(staging(i), originals[i].Home());
      result.restored.push_back(originals[i].Home());
    } else if (!at_home(i)) {
      result.missing.push_back(originals[i].Home());
    }
  }
  // Every name is back on the disk before the journal that leads to them goes.
  std::set<std::string> synced;
  for (const Original& original : originals) {
    const std::string directory = original.name.substr(0, NameStart(original.name));
    if (synced.insert(directory).second) files.SyncDirectoryOf(original.name);
  }
  for (const std::string& directory : AsideDirectories(record)) {
    if (files.DirectoryExists(directory)) files.RemoveDirectory(directory);
  }
  files.EraseOrFail(record.file);
  files.SyncDirectoryOf(record.file);
  return result;
}

// A committed run's undo data, no longer wanted: the files it put aside and its journal.
void Discard(DosFiles& files, const JournalRecord& record) {
  DosFiles::Hold hold(files);
  for (const std::string& directory : AsideDirectories(record)) {
    if (!files.DirectoryExists(directory)) continue;
    for (const std::string& name : files.ListNames(directory + "\\")) {
      const std::string path = directory + "\\" + name;
      if (files.FileExists(path)) files.EraseOrFail(path);
    }
    files.RemoveDirectory(directory);
  }
  files.EraseOrFail(record.file);
  files.SyncDirectoryOf(record.file);
}

std::optional<JournalRecord> LastCommitted(DosFiles& files, const std::string& wildcat_dir) {
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir);
  for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
    if (it->committed) return std::move(*it);
  }
  return std::nullopt;
}

void FlushLine(DosFiles& files, const std::string& journal, const std::string& line) {
  std::optional<TextWriter> writer = files.AppendText(journal);
  if (!writer) ThrowSystemFailure(EACCES, FailureSite::kOpen, journal);
  writer->WriteLine(line);
  writer->Sync();
  writer->Close();
}

// For each of the plan's names, the index of the first that names the same file: where
// it led when the plan was made (held directory and entry, so any letter case of a name
// is one), else its DOS spelling. Sorting indices takes a fraction of the memory of a
// hash set of names, and on a virtual machine fresh memory is what costs.
std::vector<uint32_t> FirstOfEachName(const Plan& plan) {
  const std::vector<PlannedFile>& planned = plan.files;
  std::vector<uint32_t> first(planned.size());
  // Sorted compactly, apart from the plan's entries; the index breaks ties, so that the
  // first of each run of equals is the first in the plan.
  struct Hosted {
    uint32_t directory;
    uint32_t index;
    std::string_view name;
  };
  std::vector<Hosted> hosted;
  hosted.reserve(planned.size());
  std::unordered_map<std::string_view, uint32_t, DosNameHash, DosNameEqual> unresolved;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    first[i] = i;
    if (planned[i].host_directory != PlannedFile::kNoHost) {
      hosted.push_back({planned[i].host_directory, i, planned[i].host_name});
    } else if (!planned[i].name.empty()) {
      first[i] = unresolved.try_emplace(planned[i].name, i).first->second;
    }
  }
  std::sort(hosted.begin(), hosted.end(), [](const Hosted& x, const Hosted& y) {
    if (x.directory != y.directory) return x.directory < y.directory;
    if (const int order = x.name.compare(y.name); order != 0) return order < 0;
    return x.index < y.index;
  });
  for (size_t k = 1; k < hosted.size(); ++k) {
    if (hosted[k].directory == hosted[k - 1].directory && hosted[k].name == hosted[k - 1].name) {
      first[hosted[k].index] = first[hosted[k - 1].index];
    }
  }
  return first;
}

}  // namespace

std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir) {
  // The letter the last committed run did not use.
  const std::optional<JournalRecord> last = LastCommitted(files, wildcat_dir);
  const char letter = last && last->file == JournalName(wildcat_dir, kLetters[0]) ? kLetters[1] : kLetters[0];
  return AsideDirectoryName(letter);
}

RunJournal RunJournal::Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan) {
  const char letter = plan.aside_directory.back();
  RunJournal journal(files, wildcat_dir, JournalName(wildcat_dir, letter));
  uint64_t sequence = 1;
  for (const JournalRecord& record : ReadJournals(files, wildcat_dir)) {
    sequence = std::max(sequence, record.sequence + 1);
  }
  // Written whole under another name first: a journal under its own name is complete,
  // whatever a power failure kept of a file not yet flushed.
  const std::string unfinished = wildcat_dir + kUnfinishedJournal;
  if (files.FileExists(unfinished)) files.EraseOrFail(unfinished);
  std::optional<TextWriter> writer = files.CreateText(unfinished);
  if (!writer) ThrowSystemFailure(EEXIST, FailureSite::kOpen, unfinished);
  writer->WriteLine(std::string(kHeader));
  writer->WriteLine("sequence " + std::to_string(sequence));
  writer->WriteLine("aside " + Encode(plan.aside_directory));
  // The plan's names, each once; those present now are the originals, found again by
  // their identity. Their spelling on the disk is the plan's.
  const std::vector<uint32_t> first = FirstOfEachName(plan);
  const std::vector<PlannedFile>& planned = plan.files;
  // Per first name: bit 1 once taken as a possible original, bit 2 once made, bit 4 once
  // among the names the run may leave a file under.
  std::vector<uint8_t> taken(planned.size(), 0);
  std::vector<uint32_t> candidates;
  std::vector<uint32_t> made;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    const FileUse use = planned[i].use;
    const bool changed = use == FileUse::kOpen || use == FileUse::kRenameFrom || use == FileUse::kRenameTo ||
                         use == FileUse::kErase || use == FileUse::kMoveAside;
    if (changed && !(std::exchange(taken[first[i]], taken[first[i]] | 1) & 1)) candidates.push_back(i);
    const bool makes = use == FileUse::kCreate || use == FileUse::kRenameTo;
    if (makes && !(std::exchange(taken[first[i]], taken[first[i]] | 2) & 2)) made.push_back(i);
  }
  std::string line;
  for (const uint32_t i : candidates) {
    const PlannedFile& file = planned[i];
    if (!files.FileExists(file.name)) continue;
    const std::optional<Identity> id = files.IdentityOf(file.name);
    if (!id) continue;
    // Thousands of lines: each is made in one buffer.
    line.assign("original ");
    line += std::to_string(id->device);
    line += ' ';
    line += std::to_string(id->inode);
    line += ' ';
    AppendEncoded(line, file.name);
    line += '\t';
    AppendEncoded(line, file.host_name);
    writer->WriteLine(line);
    journal.names_.push_back(file.name);
    taken[first[i]] |= 4;
  }
  // A name the run makes may hold a file at the end whether or not one was there before;
  // a temporary name is given up before its step ends.
  for (const uint32_t i : made) {
    line.assign("made ");
    AppendEncoded(line, planned[i].name);
    writer->WriteLine(line);
    if (planned[i].temporary_for.empty() && !(std::exchange(taken[first[i]], taken[first[i]] | 4) & 4)) {
      journal.names_.push_back(planned[i].name);
    }
  }
  journal.aside_ = plan.aside_directory;
  writer->Sync();
  writer->Close();
  files.Rename(unfinished, journal.journal_name_);
  files.SyncDirectoryOf(journal.journal_name_);
  return journal;
}

void RunJournal::StepBegins(const char* step_name) { FlushLine(files_, journal_name_, std::string("step ") + step_name); }

void RunJournal::Commit() {
  // Every file the run wrote, and every name it gave or took, is on the disk before the
  // run counts as done: the steps' flushes, then the directories of its names and the
  // undo directories beside them.
  files_.FlushDeferredSyncs();
  std::set<std::string> directories;
  std::optional<std::string_view> last_directory;
  for (const std::string_view name : names_) {
    // Names come a directory at a time.
    const std::string_view directory = name.substr(0, NameStart(name));
    if (directory == last_directory) continue;
    last_directory = directory;
    std::string spelled(directory);
    if (directories.insert(spelled).second) directories.insert(spelled + aside_);
  }
  // Those within a directory first: what was put aside is in its new place before it is
  // gone from its old one.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (files_.DirectoryExists(*it)) files_.SyncDirectoryOf(*it + "\\.");
  }
  std::optional<TextWriter> writer = files_.AppendText(journal_name_);
  if (!writer) ThrowSystemFailure(EACCES, FailureSite::kOpen, journal_name_);
  // Where the run left each file, as it left it: an undo finds any later change.
  size_t count = 0;
  std::string line;
  for (const std::string_view name : names_) {
    const std::string stamp = StampText(files_.KnownStampOf(name));
    if (stamp == "absent") continue;
    line.assign("wrote ");
    line += stamp;
    line += '\t';
    AppendEncoded(line, name);
    writer->WriteLine(line);
    ++count;
  }
  // The count lets an undo tell a commit whose lines all reached the disk.
  writer->WriteLine(std::string(kCommitted) + " " + std::to_string(count));
  writer->Sync();
  writer->Close();
  // The previous run's undo data goes once this run's commit is on the disk. It lies
  // under the other letter: this journal is not read back.
  for (const char letter : kLetters) {
    const std::string other = JournalName(wildcat_dir_, letter);
    if (other == journal_name_) continue;
    const std::optional<JournalRecord> journal = ReadJournal(files_, other);
    if (journal && journal->committed) Discard(files_, *journal);
  }
}

Restoration RunJournal::RollBack() {
  files_.DropDeferredSyncs();
  const std::optional<JournalRecord> record = ReadJournal(files_, journal_name_);
  if (!record || record->committed) return {};
  return PutBack(files_, *record);
}

std::optional<Restoration> RollBackInterruptedRun(DosFiles& files, const std::string& wildcat_dir) {
  std::optional<Restoration> result;
  // A journal never finished: the run stopped before its first change.
  if (files.FileExists(wildcat_dir + kUnfinishedJournal)) files.EraseOrFail(wildcat_dir + kUnfinishedJournal);
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir);
  for (const JournalRecord& journal : journals) {
    if (journal.committed && !journal.undoing) continue;
    Restoration done = PutBack(files, journal);
    if (!result) result = Restoration{};
    result->restored.insert(result->restored.end(), done.restored.begin(), done.restored.end());
    result->removed.insert(result->removed.end(), done.removed.begin(), done.removed.end());
    result->missing.insert(result->missing.end(), done.missing.begin(), done.missing.end());
  }
  // Two committed runs' undo data: the commit was interrupted while discarding the
  // older one.
  journals = ReadJournals(files, wildcat_dir);
  if (journals.size() > 1 && journals.front().committed && journals.back().committed) {
    Discard(files, journals.front());
  }
  return result;
}

UndoCheck CheckUndo(DosFiles& files, const std::string& wildcat_dir) {
  DosFiles::Hold hold(files);
  UndoCheck check;
  const std::optional<JournalRecord> record = LastCommitted(files, wildcat_dir);
  if (!record) return check;
  check.available = true;
  // A commit whose record of what it wrote did not all reach the disk cannot tell what
  // changed since: nothing is undone on its word.
  if (record->wrote_count != record->written.size()) check.changed.push_back(record->file + " (incomplete)");
  for (const JournalRecord::Written& written : record->written) {
    if (StampText(files.StampOf(written.name)) != written.stamp) check.changed.push_back(written.name);
  }
  std::set<Identity> originals;
  for (const Original& original : record->originals) {
    originals.insert(original.id);
    if (!files.FileExists(original.name) || files.IdentityOf(original.name) != original.id) {
      check.restores.push_back(original.Home());
    }
  }
  for (const JournalRecord::Written& written : record->written) {
    const std::optional<Identity> id = files.IdentityOf(written.name);
    if (id && originals.count(*id) == 0) check.removes.push_back(written.name);
  }
  return check;
}

Restoration UndoLastRun(DosFiles& files, const std::string& wildcat_dir) {
  const std::optional<JournalRecord> record = LastCommitted(files, wildcat_dir);
  if (!record) return {};
  // From here the undo is finished whatever happens, at the next start if need be.
  FlushLine(files, record->file, std::string(kUndoing));
  return PutBack(files, *record);
}

bool IsUndoData(DosFiles& files, const std::string& wildcat_dir, const std::string& name) {
  const std::optional<JournalRecord> last = LastCommitted(files, wildcat_dir);
  if (!last) return false;
  const std::string upper = UpperCaseCp437(name);
  const char letter = last->aside.empty() ? '\0' : last->aside.back();
  return upper == "TALVORN.JN" + std::string(1, letter) || upper == "TALVORN.UN" + std::string(1, letter);
}

}  // namespace talvorn
