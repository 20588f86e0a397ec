#include "run/journal/put_back.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/replace_file.h"
#include "run/journal/aside_directories.h"

namespace talvorn::journal {

void PutBack::Carry() {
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

Restoration PutBackNow(DosFiles& files, const JournalRecord& record, PutBack::Mode mode,
                       const PutBackProgress& progress, std::map<size_t, DosFiles::FileIdentity> known_files) {
  DosFiles::Hold hold(files);
  files.LookAgain();
  PutBack put_back(files, record, mode, progress, std::move(known_files));
  put_back.Work();
  put_back.Carry();
  return put_back.outcome();
}

}  // namespace talvorn::journal
