/*
 * Prints what InspectBoard found, one line at a time with a prefix for its kind, and turns the way
 * the inspection ended and its problem count into an exit code.
 */
#include "app/check/board_check.h"

#include "app/exit_codes.h"
#include "model/program_identity.h"
#include "run/session.h"

namespace talvorn {

int CheckBoard(const OwnFiles& own, DosFiles& files, std::ostream& out, const std::string& command) {
  out << kProgramName << ": checking the board; nothing is changed.\n";
  const BoardInspection inspection = InspectBoard(files, own, command);
  for (const CheckLine& line : inspection.lines) {
    switch (line.kind) {
      case CheckLine::Kind::kSaid:
        break;
      case CheckLine::Kind::kInfo:
        out << "  ";
        break;
      case CheckLine::Kind::kProblem:
        out << "Problem: ";
        break;
      case CheckLine::Kind::kNote:
        out << "Note: ";
        break;
    }
    out << line.text << "\n";
  }
  // Both early ends return before the count, so an inspection that stopped short does not print
  // "No problems found."; the lines above are then its whole report.
  switch (inspection.end) {
    case BoardInspection::End::kCannotRead:
      return kExitConfiguration;
    case BoardInspection::End::kInUse:
      return kExitBoardInUse;
    case BoardInspection::End::kChecked:
      break;
  }
  if (inspection.problems == 0) {
    out << "No problems found.\n";
    return kExitOk;
  }
  out << inspection.problems << (inspection.problems == 1 ? " problem" : " problems") << " found.\n";
  return kExitProblemsFound;
}

}  // namespace talvorn
