#pragma once
// The console the program runs its screen on: a terminal through ncursesw on POSIX
// systems, the console API's on Windows. Both take it over as they are made and give it
// back as they go.
#ifdef _WIN32
#include "screen/win32_console.h"
#else
#include "screen/terminal_console.h"
#endif

namespace talvorn {

#ifdef _WIN32
using SystemConsole = Win32Console;
#else
using SystemConsole = TerminalConsole;
#endif

}  // namespace talvorn
