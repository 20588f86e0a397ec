#pragma once
// What the program asks of its standard streams before and after its screen: whether a
// person can answer on standard input, how wide the console that standard output shows
// on is, and (on Windows) that the console shows the UTF-8 the program prints.
#include <optional>

namespace talvorn {

bool StandardInputIsTerminal();
// Columns of the terminal or console standard output writes to; none for a file or pipe.
std::optional<int> StandardOutputColumns();

// While it lives, a Windows console shows standard output and error as UTF-8; the code
// page it had comes back when it goes, since the console outlives the program. Nothing
// to do on a POSIX terminal, whose locale says its set.
class ConsoleOutputInUtf8 {
 public:
  ConsoleOutputInUtf8();
  ~ConsoleOutputInUtf8();
  ConsoleOutputInUtf8(const ConsoleOutputInUtf8&) = delete;
  ConsoleOutputInUtf8& operator=(const ConsoleOutputInUtf8&) = delete;

 private:
  unsigned previous_code_page_ = 0;  // 0: none was changed
};

}  // namespace talvorn
