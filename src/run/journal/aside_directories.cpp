/*
 * Keeps the directories where a run puts files it replaces or erases, from choosing their name to
 * removing them. AsideDirectoriesOf works out which ones a plan needs, MakeAsideDirectory creates
 * each with a marker file named for the run, and Discard later empties and removes them. Ownership
 * rests on that marker: files are erased only in directories that pass IsOwnAsideDirectory for the
 * journal's run.
 */
#include "run/journal/aside_directories.h"

#include <cstdio>
#include <set>
#include <unordered_set>

#include "model/own_file_names.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "run/journal/journal_record.h"
#include "run/journal/journal_trust.h"

namespace talvorn {
namespace journal {
namespace {

// The file in each aside directory that says which run made it.
std::string MarkerName(uint64_t run_id) {
  // "RUN", 16 digits and the closing zero take 20 bytes of the 24; run 0x1A gives
  // RUN000000000000001A.
  char text[24];
  std::snprintf(text, sizeof text, "RUN%016llX", static_cast<unsigned long long>(run_id));
  return text;
}

}  // namespace

bool ChangesName(FileUse use) {
  return use == FileUse::kOpen || use == FileUse::kRenameFrom || use == FileUse::kRenameTo ||
         use == FileUse::kErase || use == FileUse::kMoveAside || use == FileUse::kCreate;
}

bool IsOwnAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory) {
  return files.IsPlainDirectory(directory) && files.FileExists(directory + "\\" + MarkerName(record.run_id));
}

void MakeAsideDirectory(DosFiles& files, uint64_t run_id, const std::string& directory) {
  files.MakeNewDirectory(directory);
  int error = 0;
  std::optional<RecordFile> marker = files.CreateRecords(directory + "\\" + MarkerName(run_id), 1, error);
  if (!marker) ThrowSystemFailure(error, FailureSite::kOpen, directory + "\\" + MarkerName(run_id));
  marker->Close();
}

void RemoveAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory) {
  if (!files.IsPlainDirectory(directory)) return;
  const std::string marker = directory + "\\" + MarkerName(record.run_id);
  // The marker must go first, as it alone would keep the directory from being empty.
  if (files.FileExists(marker)) files.Erase(marker);
  files.RemoveDirectory(directory);  // only when empty: whatever was left stays with it
}

void Discard(DosFiles& files, const JournalRecord& record) {
  DosFiles::Hold hold(files);
  // Ownership is settled before anything is erased, and in upper case, so that names differing
  // only in letter case still match.
  std::set<std::string> own;
  for (const std::string& directory : record.aside_dirs) {
    if (IsOwnAsideDirectory(files, record, directory)) own.insert(UpperCaseCp437(directory));
  }
  for (const Original& original : record.originals) {
    for (const std::string& step : original.route) {
      const std::string upper = UpperCaseCp437(step);
      const size_t start = NameStart(upper);
      // A route also passes through names outside the aside directories, and those files stay. For
      // C:\AB\F.DAT, start is 6 and the first 5 characters, C:\AB, are looked up.
      if (start == 0 || !own.contains(upper.substr(0, start - 1))) continue;
      if (files.FileExists(step)) files.Erase(step);
    }
  }
  for (const std::string& directory : record.aside_dirs) {
    if (own.contains(UpperCaseCp437(directory))) RemoveAsideDirectory(files, record, directory);
  }
  // The journal goes last: a discard cut short still leaves the list of what to erase.
  files.EraseOrFail(record.file);
  files.SyncDirectoryOf(record.file);
}

}  // namespace journal

std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir) {
  // The letter the last committed run did not use.
  const std::optional<journal::JournalRecord> last = journal::LastCommitted(files, wildcat_dir);
  // With no committed run, or one under the second letter, the first letter is taken.
  const char letter = last && LetterOf(last->file) == kJournalLetters[0] ? kJournalLetters[1] : kJournalLetters[0];
  return AsideDirectoryName(letter);
}

std::vector<std::string> AsideDirectoriesOf(const Plan& plan) {
  std::vector<std::string> directories;
  std::unordered_set<std::string> seen;
  std::string_view last;
  for (const PlannedFile& file : plan.files) {
    if (!journal::ChangesName(file.use) || file.name.empty()) continue;
    const std::string_view directory = file.name.substr(0, journal::NameStart(file.name));
    // Spares neighbours in one directory the work below; `seen` catches a directory that comes up
    // again later or in other letter case.
    if (directory == last) continue;
    last = directory;
    const std::string aside = AsideDirectoryOf(file.name, plan.aside_directory);
    if (seen.insert(UpperCaseCp437(aside)).second) directories.push_back(aside);
  }
  return directories;
}

}  // namespace talvorn
