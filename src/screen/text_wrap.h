#pragma once
// Texts broken into lines that fit a width: a window's message, the preview's lines, the
// closing summary in the terminal. Nothing of a text is cut off.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvorn {

// `text` in lines of at most `width` characters, broken at blanks; a word longer than a
// line (a path) is broken after a backslash or slash, else where the line is full.
std::vector<std::string> WrapText(std::string_view text, size_t width);

// Each line that is longer than `width` goes on under itself, four columns further in
// than its own indent, broken as WrapText breaks. A line equal to one of `whole` (a
// command to paste into a shell, which a break would spoil) is left whole.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines, size_t width,
                                   const std::vector<std::string>& whole = {});

}  // namespace talvorn
