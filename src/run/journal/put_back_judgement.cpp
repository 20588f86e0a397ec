#include "run/journal/put_back.h"

#include <algorithm>
#include <set>

#include "platform/dos_path.h"
#include "platform/replace_file.h"
#include "run/journal/aside_directories.h"

namespace talvorn::journal {

using Fingerprint = DosFiles::FileFingerprint;

void PutBack::Work() {
  const std::vector<Original>& originals = record_.originals;
  for (const std::string& directory : record_.aside_dirs) {
    usable_aside_[UpperCaseCp437(directory)] = IsOwnAsideDirectory(files_, record_, directory);
  }
  for (const JournalRecord::Made& made : record_.made) {
    auto [it, added] = made_.try_emplace(UpperCaseCp437(made.name), made.temporary);
    if (!added) it->second = it->second && made.temporary;
  }
  for (const WrittenFile& written : record_.written) written_.insert({written.size, written.hash});
  for (const WrittenFile& written : record_.written) written_sizes_.insert(written.size);
  for (const Original& original : originals) original_sizes_.insert(original.size);

  // Every name where an original may lie, looked at once.
  home_.resize(originals.size());
  staging_.resize(originals.size());
  route_.resize(originals.size());
  for (size_t i = 0; i < originals.size(); ++i) {
    home_[i] = SpotOf(originals[i].name);
    staging_[i] = SpotOf(StagingLocation(i));
    for (const std::string& step : originals[i].route) route_[i].push_back(SpotOf(step));
  }
  for (const JournalRecord::Made& made : record_.made) SpotOf(made.name);
  for (const LeftFile& left : record_.left) left_[SpotOf(left.name)] = &left;
  for (size_t i = 0; i < originals.size(); ++i) homes_.emplace(home_[i], i);
  for (size_t s = 0; s < spots_.size(); ++s) {
    if (progress_ && s % 256 == 0) progress_("Looking for the board's files", s, spots_.size());
    Spot& spot = spots_[s];
    if (!spot.usable || !files_.FileExists(spot.name)) continue;
    spot.present = true;
    const std::optional<DosFiles::FileStamp> stamp = files_.StampOf(spot.name);
    spot.size = stamp ? stamp->size : files_.RegularFileSize(spot.name);
    if (stamp) spot.id = stamp->id;
    if (original_sizes_.contains(spot.size)) {
      if (const std::optional<Fingerprint> print = files_.FingerprintOf(spot.name, record_.version < 3)) {
        spot.size = print->size;
        spot.partial = print->content;
      }
    }
  }
  Match();
  Decide();
}

std::string PutBack::StagingLocation(size_t i) const {
  return AsideDirectoryOf(record_.originals[i].name, record_.aside) + "\\R" + std::to_string(i);
}

size_t PutBack::SpotOf(const std::string& name) {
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

const std::optional<ContentHash>& PutBack::Full(size_t s) {
  Spot& spot = spots_[s];
  if (!spot.full_read) {
    spot.full_read = true;
    spot.full = files_.FullContentOf(spot.name);
  }
  return spot.full;
}

bool PutBack::IsRunWrite(size_t s) {
  const Spot& spot = spots_[s];
  if (!spot.present || !written_sizes_.contains(spot.size)) return false;
  const std::optional<ContentHash>& full = Full(s);
  return full && written_.contains({spot.size, *full});
}

bool PutBack::SameAsOriginal(size_t s, const Original& original) {
  const Spot& spot = spots_[s];
  if (!spot.present || !spot.partial || spot.size != original.size || *spot.partial != original.partial) return false;
  if (!original.full) return true;
  const std::optional<ContentHash>& full = Full(s);
  return full && *full == *original.full;
}

bool PutBack::Holds(size_t s, size_t index, bool run_write_too) {
  const Original& original = record_.originals[index];
  if (spots_[s].claimed_by) return false;
  // Within the run that moved it, an original is known as the very file it was, what
  // another program wrote to it meanwhile included.
  if (const auto known = known_files_.find(index); known != known_files_.end() && spots_[s].present) {
    if (spots_[s].id == known->second) {
      if (!SameAsOriginal(s, original)) {
        outcome_.changed.push_back(original.Home() + " (written to by another program during the run; put back "
                                   "with what it wrote)");
      }
      return true;
    }
  }
  if (!SameAsOriginal(s, original)) return false;
  // Bytes the run wrote are an original only when nothing else is: a file rewritten
  // to what it held before.
  return run_write_too || original.full || !IsRunWrite(s);
}

void PutBack::Claim(size_t i, size_t s) {
  claim_[i] = s;
  spots_[s].claimed_by = i;
}

void PutBack::Match() {
  const std::vector<Original>& originals = record_.originals;
  claim_.assign(originals.size(), std::nullopt);
  std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> alike;
  for (size_t i = 0; i < originals.size(); ++i) alike[{originals[i].size, originals[i].partial}].push_back(i);
  for (const bool run_write_too : {false, true}) {
    // A file parked by a put-back that was cut short is where it was parked.
    for (size_t i = 0; i < originals.size(); ++i) {
      if (!claim_[i] && Holds(staging_[i], i, run_write_too)) Claim(i, staging_[i]);
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      if (!claim_[i] && Holds(home_[i], i, run_write_too)) Claim(i, home_[i]);
    }
    for (size_t i = 0; i < originals.size(); ++i) {
      for (auto s = route_[i].rbegin(); !claim_[i] && s != route_[i].rend(); ++s) {
        if (Holds(*s, i, run_write_too)) Claim(i, *s);
      }
    }
    for (const auto& [print, members] : alike) {
      if (members.size() < 2) continue;
      for (const size_t i : members) {
        for (const size_t j : members) {
          if (claim_[i]) break;
          for (const size_t s : {home_[j], staging_[j]}) {
            if (!claim_[i] && Holds(s, i, run_write_too)) Claim(i, s);
          }
          for (const size_t s : route_[j]) {
            if (!claim_[i] && Holds(s, i, run_write_too)) Claim(i, s);
          }
        }
      }
    }
  }
}

bool PutBack::AsLeft(size_t s, const LeftFile& left) {
  if (left.written) {
    if (spots_[s].size != left.written->size) return false;
    const std::optional<ContentHash>& full = Full(s);
    return full && *full == left.written->hash;
  }
  return SameAsOriginal(s, record_.originals[*left.original]);
}

void PutBack::Block(size_t s, std::string_view why) {
  if (blocked_spots_.insert(s).second) outcome_.blocked.push_back(spots_[s].name + " (" + std::string(why) + ")");
}

void PutBack::Decide() {
  const std::vector<Original>& originals = record_.originals;
  std::set<size_t> said_changed;  // originals named already by the name they were left under
  if (mode_ == Mode::kUndo) {
    if (record_.version < 3) {
      outcome_.blocked.push_back(record_.file +
                                 " (written by an older Talvorn, whose record cannot tell the run's files by content)");
    } else if (record_.left_count != record_.left.size()) {
      // A commit whose record of what it left did not all reach the disk cannot tell
      // what changed since: nothing is undone on its word.
      outcome_.blocked.push_back(record_.file + " (incomplete)");
    }
    // Every name the run left a file under holds it still, and no other name of the
    // run's holds anything new: otherwise the board was used since.
    for (size_t s = 0; s < spots_.size(); ++s) {
      const Spot& spot = spots_[s];
      if (!spot.present || !spot.usable) continue;
      const auto left = left_.find(s);
      if (left != left_.end()) {
        if (AsLeft(s, *left->second)) continue;
        const std::optional<size_t> original = left->second->original;
        if (!original || claim_[*original]) {
          Block(s, "changed since the run");
          continue;
        }
        // The original the run left here is found nowhere: this is it, changed, and is
        // named once, where it lies.
        said_changed.insert(*original);
        Block(s, home_[*original] == s ? "changed since the run"
                                       : "changed since the run, which moved " + originals[*original].Home() + " there");
      } else if (made_.contains(UpperCaseCp437(spot.name)) || homes_.contains(s)) {
        Block(s, "present where the run left no file");
      }
    }
  }
  for (size_t s = 0; s < spots_.size(); ++s) {
    Spot& spot = spots_[s];
    if (!spot.present || !spot.usable || spot.claimed_by) continue;
    if (IsRunWrite(s)) {
      removals_.push_back(s);
      outcome_.removed.push_back(spot.name);
      continue;
    }
    if (mode_ == Mode::kUndo) continue;  // judged above
    const auto home = homes_.equal_range(s);
    bool kept_at_home = false;
    for (auto it = home.first; it != home.second && !kept_at_home; ++it) {
      // An original changed where it lay, before the run moved it: it is that file, as
      // the board changed it, and stays.
      if (!claim_[it->second] && RouteUntouched(it->second)) {
        Claim(it->second, s);
        outcome_.changed.push_back(originals[it->second].Home() + " (changed since the run began; kept as it is)");
        kept_at_home = true;
      }
    }
    if (kept_at_home) continue;
    const auto made = made_.find(UpperCaseCp437(spot.name));
    const bool temporary = made != made_.end() && made->second && home.first == home.second;
    if (spot.size == 0 && (temporary || home.first != home.second)) {
      // A file the run had just made when it stopped, or one made since where an
      // original goes back: it holds no byte, and nothing is lost with it.
      removals_.push_back(s);
      outcome_.removed.push_back(spot.name);
      continue;
    }
    unknown_.insert(s);
  }
  for (size_t i = 0; i < originals.size(); ++i) {
    if (!claim_[i]) {
      // Gone from every name the run gave it: when one of them holds a file no one can
      // tell, that may be it, changed since; putting back around it could lose that.
      std::optional<size_t> suspect;
      for (const size_t s : route_[i]) {
        if (unknown_.contains(s)) suspect = s;
      }
      if (unknown_.contains(staging_[i])) suspect = staging_[i];
      if (unknown_.contains(home_[i])) suspect = home_[i];
      if (suspect) {
        Block(*suspect, "changed since the run began: it may hold " + originals[i].Home() + ", changed");
      } else if (!said_changed.contains(i)) {
        outcome_.missing.push_back(originals[i].Home());
      }
      continue;
    }
    if (*claim_[i] != home_[i] && unknown_.contains(home_[i])) {
      // Its name must be free for it: what the board put there since is the board's.
      Block(home_[i], "new at a name the run emptied");
    }
    outcome_.restored.push_back(originals[i].Home());
  }
  for (const size_t s : unknown_) {
    if (!blocked_spots_.contains(s)) outcome_.left.push_back(spots_[s].name + " (not proved to be the run's: left as found)");
  }
  std::sort(outcome_.blocked.begin(), outcome_.blocked.end());
  if (!outcome_.blocked.empty()) {
    outcome_.restored.clear();
    outcome_.removed.clear();
    outcome_.left.clear();
    outcome_.changed.clear();
  }
}

bool PutBack::RouteUntouched(size_t i) {
  for (const size_t s : route_[i]) {
    const Spot& spot = spots_[s];
    if (s == home_[i] || !spot.present) continue;
    if (!spot.claimed_by || home_[*spot.claimed_by] != s) return false;
  }
  return !spots_[staging_[i]].present;
}

}  // namespace talvorn::journal
