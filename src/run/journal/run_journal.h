#pragma once
// A processing run as one unit. Before the first change the journal records, for every
// file of the board the run may move, where it lies, every name the run will give it
// (read off the plan), and what recognises it by its bytes (its size, a fingerprint of
// its head and tail, and a hash of all of it where two of them could be taken for each
// other); and every name the run may make. Every file the run writes is hashed as it is
// written, and recorded before it can take a name the board uses. The run never
// overwrites or erases a file of the board: what is replaced, rewritten or erased goes
// aside, into a directory the run makes beside it.
//
// Putting back judges the whole board first, by content alone (never by times, nor by
// device or inode numbers, which a copy or another mount changes): each name holds an
// original, a file the run wrote, or something else. Only when every name holds what
// the journal says does it act: the originals go back, and only files whose bytes are
// the run's own are removed. Anything else (the board was used since) stops it before
// any change, named. After the commit the same record undoes the run, as long as every
// name still holds what the run left there.
//
// A journal is obeyed only when it proves itself: its format and version, a checksum
// chained over every line, a run identity that the run's aside directories carry, and
// names that all lie on the board. The states it passes through are in README.md here.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "model/step_stop.h"
#include "platform/dos_files.h"
#include "run/journal/restoration.h"

namespace talvorn {

class RunJournal {
 public:
  // Writes and flushes the journal of `plan`, then makes the run's aside directories.
  // Nothing of the board has changed before. `plan` outlives the journal.
  static RunJournal Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan);

  RunJournal(RunJournal&& other) noexcept;
  RunJournal& operator=(RunJournal&&) = delete;
  ~RunJournal();

  // From now on every file the run creates is hashed as written and recorded here
  // before it is renamed; until Commit or RollBack. The journal must not move after.
  void RecordWrites();

  // Recorded, and flushed, before the step goes on.
  void StepBegins(const char* step_name);

  // The commit point: every directory the run changed is flushed, the journal records
  // what the run left under each of its names (for the undo's check) and then, in one
  // flushed line, that the run is complete. The previous run's undo data is discarded
  // afterwards. A failure before the commit line throws (the run is then put back); a
  // failure writing or flushing the commit line whose line is there when read back
  // throws CommitUncertain: the run counts as completed.
  void Commit();

  // Before the commit: every original the run moved is still as it was read. Otherwise
  // another program wrote to it during the run, and the stop names it (the run is then
  // put back, that very file with what the other program wrote).
  MaybeStop CheckOriginalsUnchanged();

  // Puts the board back as it was before this run (after a failure inside a step),
  // judged first: `blocked` says what stopped it, and then nothing changed.
  Restoration RollBack(const PutBackProgress& progress = {});

 private:
  class Recorder;
  RunJournal(DosFiles& files, std::string wildcat_dir, std::string journal_name);
  // One sealed line; flushed unless `flush` is false (a later flush then covers it).
  void AppendLine(std::string_view content, bool flush = true);
  // What kept a file the run wrote from its record, now that the run can stop for it.
  void ThrowIfWriteUnrecorded() const;
  void StopRecordingWrites();

  DosFiles& files_;
  std::string wildcat_dir_;
  std::string journal_name_;
  uint64_t last_sum_ = 0;  // the checksum the next line chains on
  // Kept open for the run's lines, each flushed before the run goes on.
  std::optional<TextWriter> writer_;
  std::unique_ptr<Recorder> recorder_;
  // Every name the run may leave a file under, each once, and its aside directories.
  std::vector<std::string> names_;
  std::vector<std::string> aside_dirs_;
  // Which original each file of the board is, in this process (for what the run left).
  std::map<DosFiles::FileIdentity, size_t> original_ids_;
  // Each original as it was read, and where the run leaves it: checked again just before
  // the commit, so that a write another program made to one during the run is seen.
  struct OriginalAsRead {
    std::string last_name;
    DosFiles::FileFingerprint print;
    std::optional<ContentHash> full;
  };
  std::vector<OriginalAsRead> as_read_;
};

// The commit line was written but could not be flushed (or its write failed after it
// reached the file): the run is complete as far as the board can tell, and the journal
// says so; the caller says that and how to undo it.
class CommitUncertain : public std::runtime_error {
 public:
  explicit CommitUncertain(const std::string& why) : std::runtime_error(why) {}
};

}  // namespace talvorn
