/*
 * Tells a console from a file or pipe by console calls that fail on the latter, and switches the
 * output code page.
 */
#include <windows.h>

#include "screen/standard_streams.h"

namespace talvorn {
namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

std::optional<int> StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  // Both edges belong to the window: 0 to 79 gives 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

ConsoleOutputInUtf8::ConsoleOutputInUtf8() {
  const UINT code_page = ::GetConsoleOutputCP();
  // Remembered only after a successful switch, so otherwise the destructor changes nothing.
  if (code_page != 0 && code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_code_page_ = code_page;
}

ConsoleOutputInUtf8::~ConsoleOutputInUtf8() {
  if (previous_code_page_ != 0) ::SetConsoleOutputCP(previous_code_page_);
}

}  // namespace talvorn
