#pragma once
// What putting a board back did or would do, and the journals that are never obeyed:
// what the run, the start, --check and --undo are told.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvorn {

// What putting a board back did (or, for an undo not yet made, would do).
struct Restoration {
  std::vector<std::string> restored;  // original files returned to their names
  std::vector<std::string> removed;   // files the run had made
  std::vector<std::string> missing;   // originals that could not be found
  // Files left where they are, with why: at a name only the run uses, not proved to be
  // the run's (the run stopped while writing it), or one that would not go.
  std::vector<std::string> left;
  // Originals the board changed where they lay, before the run moved them: kept as they are.
  std::vector<std::string> changed;
  // What stopped the put-back before any change, each file with why (changed since the
  // run began, new at a name the run emptied, not found): nothing was changed.
  std::vector<std::string> blocked;
};

// Told what putting back is doing: a phase ("Looking for the board's files") and, within
// it, how far it has got.
using PutBackProgress = std::function<void(std::string_view phase, size_t done, size_t total)>;

// A journal on the board that fails its checks: never acted on, left where it is.
struct UntrustedJournal {
  std::string file;  // its DOS name
  std::string why;
};

}  // namespace talvorn
