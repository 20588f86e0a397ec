#pragma once
// Text for files a sysop reads with `cat` (TALVORN.ERR, TALVORN.LOG). Names and paths
// come from board data and may hold any byte; a control byte reaching the terminal
// would drive it. The screen draws every byte as its code-page-437 glyph instead.
#include <string>
#include <string_view>

namespace talvorn {

// `text` with each control byte other than CR, LF and Tab written in caret notation
// ("^[" for Esc, "^@" for NUL, "^?" for Del); every other byte as it is.
std::string VisibleControlBytes(std::string_view text);

}  // namespace talvorn
