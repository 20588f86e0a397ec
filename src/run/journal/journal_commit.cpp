#include "run/journal/run_journal.h"

#include <exception>
#include <optional>
#include <set>
#include <string>

#include "model/own_file_names.h"
#include "run/journal/aside_directories.h"
#include "run/journal/journal_record.h"
#include "run/journal/journal_trust.h"

namespace talvorn {

using namespace journal;

void RunJournal::Commit() {
  ThrowIfWriteUnrecorded();  // a file it could not record fails the run here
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
  StopRecordingWrites();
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
  for (const char other_letter : kJournalLetters) {
    const std::string other = wildcat_dir_ + JournalName(other_letter);
    if (other == journal_name_) continue;
    const std::optional<JournalRecord> journal = ReadJournal(files_, other);
    if (journal && journal->why_untrusted.empty() && journal->committed) Discard(files_, *journal);
  }
}

}  // namespace talvorn
