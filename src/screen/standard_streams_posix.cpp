/*
 * Answers the stream questions with isatty and the window size ioctl.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "screen/standard_streams.h"

namespace talvorn {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<int> StandardOutputColumns() {
  winsize size{};
  // For redirected output the first test settles it, and no size is asked for.
  if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size.ws_col;
}

ConsoleOutputInUtf8::ConsoleOutputInUtf8() = default;
ConsoleOutputInUtf8::~ConsoleOutputInUtf8() = default;

}  // namespace talvorn
