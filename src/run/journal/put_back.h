#pragma once
// The put-back: judges every name a put-back would write or remove, by the bytes each
// holds (never by times, nor by device or inode numbers, which a copy or another mount
// changes), and then, only when each holds what the journal says, returns the originals
// to their names and removes the files the run wrote. Everything is worked out before
// anything changes, so that an undo can show exactly what it will do and refuse, and a
// start can refuse.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/content_hash.h"
#include "platform/dos_files.h"
#include "run/journal/journal_record.h"
#include "run/journal/restoration.h"

namespace talvorn::journal {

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
  void Work();

  const std::vector<std::string>& blocked() const { return outcome_.blocked; }
  const Restoration& outcome() const { return outcome_; }

  // Does what Work decided; nothing when anything blocked it.
  void Carry();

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

  // Where a put-back parks original `i` while the name it goes back to is still held.
  std::string StagingLocation(size_t i) const;
  // One spot per file on the host, however the journal spelled its name.
  size_t SpotOf(const std::string& name);
  // Every byte, read only where a size or fingerprint leaves two files alike.
  const std::optional<ContentHash>& Full(size_t s);
  // Holds bytes the run wrote.
  bool IsRunWrite(size_t s);
  // Holds original `original`'s bytes, as far as its record tells.
  bool SameAsOriginal(size_t s, const Original& original);
  // Holds original `index`, and is not claimed by another.
  bool Holds(size_t s, size_t index, bool run_write_too);
  void Claim(size_t i, size_t s);
  // Files whose contents are alike are interchangeable: any of them under any of their
  // names gives back the same bytes. Each file goes to one original; the one at its own
  // name is preferred, then along its route.
  void Match();
  // What the run left at a spot, at its commit, is what it holds now.
  bool AsLeft(size_t s, const LeftFile& left);
  void Block(size_t s, std::string_view why);
  // What each spot not claimed by an original is: the run's to remove, the board's to
  // keep, or a file in the way that blocks the put-back.
  void Decide();
  // Every name of an original's route holds nothing, or its own original at home: the
  // run had not moved it, so what lies at its home is it, changed or not.
  bool RouteUntouched(size_t i);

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

// Judges and carries out at once, the directories held and looked at anew.
Restoration PutBackNow(DosFiles& files, const JournalRecord& record, PutBack::Mode mode,
                       const PutBackProgress& progress, std::map<size_t, DosFiles::FileIdentity> known_files = {});

}  // namespace talvorn::journal
