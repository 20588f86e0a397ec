#pragma once
// --check asks what a run would: it makes the plan of a run that gives every conference
// another number (so that every name any run may use is in it) from the board as read,
// and asks that plan what the run itself asks before its first change.
#include <string>
#include <vector>

#include "bbsfiles/bbs_snapshot.h"
#include "run/own_files.h"
#include "run/run_problem.h"
#include "model/settings.h"
#include "platform/dos_files.h"

namespace talvorn {

struct BoardPlanCheck {
  // Whether a plan could be made at all (a board that cannot be read gives none: its
  // problems are the rest of the check's to say).
  bool planned = false;
  // Files the board holds under names a run would use (left over by an earlier run),
  // each as the run's reports name it: the names the run's first step takes aside, and,
  // since a message file's temporary name follows the number it is given, the message
  // base's temporary names for every number in every message directory.
  std::vector<std::string> leftovers;
  // What the run's own check would refuse, every problem of it.
  RunProblems problems;
};

// Nothing is written, not even TALVORN.ERR. A file shorter than the record a step must
// read is the run-time failure the run would meet: the one problem, with its `failure`.
// What the check read already of the board's files (`read`) is not read again.
BoardPlanCheck CheckBoardPlan(DosFiles& files, const Settings& settings, const OwnFiles& own,
                              const BoardStarts& read = {});

}  // namespace talvorn
