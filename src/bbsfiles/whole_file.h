#pragma once
// The small data files that a step changes (MAKEWILD.DAT, NODEINFO.DAT, SECLEVEL.DAT) are
// never written in place: the changed copy is written under a temporary name and takes
// the file's name, and the old file goes aside. A hard-linked backup of the board keeps
// its bytes, and the old file is the run's undo data at no cost.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing_step.h"

namespace talvorn {

struct WholeFileNames {
  std::string name;       // as the step opens it
  std::string reported;   // as its "Error opening: " report names it
  std::string temporary;  // the changed copy, before it takes the name
};

// Plans it for `step`: opened (at least `least_bytes` long), the copy created, the old
// file moved aside and the copy renamed.
void ListWholeFileRewrite(Plan& plan, DosFiles& files, const ProcessingStep& step, const WholeFileNames& names,
                          uint64_t least_bytes);

// The whole file; stopped when it will not open for reading and writing.
StopOr<std::vector<uint8_t>> ReadWholeFile(DosFiles& files, const WholeFileNames& names);

// Writes `bytes` under the temporary name, flushed, then puts it in place with the old
// file aside; stopped when the temporary file cannot be created.
MaybeStop PutWholeFileInPlace(DosFiles& files, const WholeFileNames& names, const std::vector<uint8_t>& bytes,
                              std::string_view aside);

}  // namespace talvorn
