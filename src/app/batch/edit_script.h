#pragma once
// The edit file of --apply: a reorganisation written down, one instruction a line, with
// conferences named by their numbers before the run, so that no line depends on what
// an earlier one moved:
//
//   delete N                   mark conference N for deletion
//   clear N                    mark conference N for clearing
//   move N [N ...] before M    move them, in that order, in front of conference M
//   move N [N ...] before end  ... or after the last conference
//
// Blank lines and everything from a "#" on are ignored; keywords are read in any case;
// a Ctrl-Z ends the text. A conference is moved by one line at most.
// The edits are made through the editor's own rules (EditorModel), so a file and the
// same keys in the editor leave the very same list.
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "model/conference_list.h"

namespace talvorn {

struct EditInstruction {
  enum class Kind { kDelete, kClear, kMove };
  Kind kind = Kind::kDelete;
  int line_number = 0;
  std::vector<long> numbers;   // the conference marked, or the ones moved in their order
  std::optional<long> before;  // a move's target; none: the end of the list
};

struct EditScriptError {
  int line_number = 0;
  std::string why;
};

struct EditScript {
  std::vector<EditInstruction> instructions;
  std::vector<EditScriptError> errors;  // every bad line, in file order
};

// Reads the lines and checks what needs no board.
EditScript ParseEditScript(std::istream& in);

// The lines that name a conference the list does not show (`count` conferences, 0 to
// count - 1).
std::vector<EditScriptError> CheckEditNumbers(const EditScript& script, int count);

// Every bad line, those found reading the file and those the board's count finds, in
// line order.
std::vector<EditScriptError> AllEditErrors(const EditScript& script, int count);

// What applying the script met that the file could not say by itself.
struct ApplyResult {
  bool deletions_refused = false;  // a delete line, and no room for deletions on the disk
  bool changes = false;            // the list differs from the board's: order or marks
};

// Makes the edits on `conferences` (as read, with an empty `tag_list`) through the
// editor's rules: every move in file order, then every mark in file order. The numbers
// must have passed CheckEditNumbers.
ApplyResult ApplyEditScript(const EditScript& script, ConferenceList& conferences, TagList& tag_list,
                            int item_count, bool deletions_allowed);

}  // namespace talvorn
