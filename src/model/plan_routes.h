#pragma once
// Where the files of the board go during a run, read off the plan alone: the steps use
// the plan's names in its order, so each file present before the run can be followed
// from name to name (and aside) without running anything. The journal records these
// routes, putting a board back follows them, and the names a step would find taken by a
// file left over from an earlier run are found the same way.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/plan.h"

namespace talvorn {

// For each of the plan's entries, the index of the first entry that names the same file:
// where it led when the plan was made (held directory and entry, so any letter case of a
// name is one), else its DOS spelling. It sorts every name, so a plan finds it once, into
// Plan::first_of_name; FirstOfEachName gives that table.
std::vector<uint32_t> FindFirstOfEachName(const Plan& plan);
inline const std::vector<uint32_t>& FirstOfEachName(const Plan& plan) { return plan.first_of_name; }

// Whether a file lies, before the run, under the name of an entry (asked of first
// entries only).
using PresentBefore = std::function<bool(uint32_t first_entry)>;

struct FileRoute {
  uint32_t entry = 0;              // the first entry naming where the file lies before the run
  std::vector<std::string> names;  // every name the run gives it after that, in order
};

// The route of every file present before the run that the run moves; files that stay
// where they are have none.
std::vector<FileRoute> TraceRoutes(const Plan& plan, const std::vector<uint32_t>& first,
                                   const PresentBefore& present);

// First entries naming files present before the run under a name that a step creates, or
// renames a file to, while they still hold it: left over from an earlier run (of this
// program or another), they must be taken aside before the step needs the name. Asks
// only where the answer matters: a name about to be taken, and a rename's source where
// its target holds something.
std::vector<uint32_t> FindLeftovers(const Plan& plan, const std::vector<uint32_t>& first,
                                    const PresentBefore& present);

}  // namespace talvorn
