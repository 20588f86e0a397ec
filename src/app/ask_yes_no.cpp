/*
 * Asks a question and folds one typed line into a plain answer.
 */
#include "app/ask_yes_no.h"

#include <string>

namespace talvorn {

Answer AskYesNoOnTerminal(std::string_view question, std::istream& in, std::ostream& out, bool terminal) {
  if (!terminal) return Answer::kNoTerminal;
  out << question << " (y/N) " << std::flush;
  std::string line;
  if (!std::getline(in, line)) {
    // No Enter was echoed, so the prompt's line is still open.
    out << "\n";
    return Answer::kNo;
  }
  std::string word;
  // Blanks go wherever they stand: "Y e s\r" becomes "yes".
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return word == "y" || word == "yes" ? Answer::kYes : Answer::kNo;
}

}  // namespace talvorn
