#pragma once
// A yes/no question on the terminal for the command line's batch modes (--apply, and
// --undo to come), with --yes answering it beforehand. Without a terminal to ask on
// (a script, a pipe) the answer is no one's: the caller ends without changing anything.
#include <istream>
#include <ostream>
#include <string_view>

namespace talvorn {

enum class Answer { kYes, kNo, kNoTerminal };

// Asks `question` + " (y/N) " on `out` and reads one line from `in`: "y" or "yes" in
// any case is yes; anything else, an empty line or the end of input is no. With
// `terminal` false nothing is asked.
Answer AskYesNoOnTerminal(std::string_view question, std::istream& in, std::ostream& out, bool terminal);

}  // namespace talvorn
