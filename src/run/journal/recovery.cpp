#include "run/journal/recovery.h"

#include "model/own_file_names.h"
#include "run/journal/aside_directories.h"
#include "run/journal/journal_record.h"
#include "run/journal/journal_trust.h"
#include "run/journal/put_back.h"

namespace talvorn {

using namespace journal;

StartRecovery FinishUnfinishedJournals(DosFiles& files, const std::string& wildcat_dir,
                                       const PutBackProgress& progress) {
  StartRecovery result;
  // A journal never finished: the run stopped before its first change. A link of that
  // name is no journal of ours and is left for the sysop.
  const std::string unfinished = wildcat_dir + kUnfinishedJournalName;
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
  const std::string unfinished = wildcat_dir + kUnfinishedJournalName;
  if (files.EntryExists(unfinished)) {
    if (files.IsPlainFile(unfinished)) {
      status.unfinished.push_back(std::string(kUnfinishedJournalName) + ": a run that stopped before its first change");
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

}  // namespace talvorn
