#include "run/journal/undo.h"

#include "model/own_file_names.h"
#include "platform/dos_path.h"
#include "run/journal/journal_record.h"
#include "run/journal/journal_trust.h"
#include "run/journal/put_back.h"

namespace talvorn {

using namespace journal;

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
  const char letter = LetterOf(last->aside);
  return letter != '\0' && (upper == JournalName(letter) || upper == AsideDirectoryName(letter));
}

}  // namespace talvorn
