#pragma once
// --check's look at the board: TALVORN.CFG and the board read as a run would, every
// problem a run would meet, and nothing changed or written. The findings are values,
// for a front end to print.
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "run/own_files.h"

namespace talvorn {

struct CheckLine {
  enum class Kind {
    kSaid,     // a line of its own (where TALVORN.CFG is, why the board cannot be read)
    kInfo,     // where a name leads, what the board holds
    kProblem,  // what a run would meet
    kNote,     // worth knowing, but a run processes it as it is
  };
  Kind kind;
  std::string text;
};

struct BoardInspection {
  enum class End {
    kChecked,     // every check ran
    kCannotRead,  // TALVORN.CFG or the board itself could not be read
    kInUse,       // another copy of Talvorn holds the board
  };
  End end = End::kChecked;
  std::vector<CheckLine> lines;  // in the order found
  int problems = 0;
};

// `command` starts the program as the user did, for the hints that name a command.
BoardInspection InspectBoard(DosFiles& files, const OwnFiles& own, const std::string& command);

}  // namespace talvorn
