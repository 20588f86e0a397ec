#include "run/journal/journal_trust.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "model/own_file_names.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace talvorn::journal {
namespace {

// Every name a journal would have moved, made or removed must be one a run could have
// used: on the board (as the plan's names are checked), not one of Talvorn's own files,
// and an aside name only beside a name of the journal.
std::string CheckNames(DosFiles& files, const JournalRecord& record) {
  std::unordered_set<std::string> named;
  const auto on_board = [&](const std::string& name) -> std::string {
    if (name.empty() || files.IsOwnFile(name) || IsOwnFileName(name)) return "names a file that is no run's: " + name;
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

}  // namespace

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
  int error = 0;
  std::optional<TextReader> reader = files.OpenText(name, error);
  if (!reader) ThrowSystemFailure(error, FailureSite::kOpen, name);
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
  for (const char letter : kJournalLetters) {
    std::optional<JournalRecord> record = ReadJournal(files, wildcat_dir + JournalName(letter));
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

std::optional<JournalRecord> LastCommitted(DosFiles& files, const std::string& wildcat_dir,
                                           std::vector<UntrustedJournal>* untrusted) {
  std::vector<JournalRecord> journals = ReadJournals(files, wildcat_dir, untrusted);
  for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
    if (it->committed && !it->undoing) return std::move(*it);
  }
  return std::nullopt;
}

}  // namespace talvorn::journal
