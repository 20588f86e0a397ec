#include "screen/text_wrap.h"

#include <algorithm>

namespace talvorn {
namespace {

// Where a line of at most `room` characters ends in `text`, which is longer, leaving
// more than `keep` characters on it: at the last blank, unless the word after it could
// not have a line of its own either (a long path); such a word fills the line and is
// broken after the last backslash or slash that leaves the line at least half full,
// else where the line is full.
size_t CutPoint(std::string_view text, size_t room, size_t keep) {
  size_t blank = 0;
  for (size_t at = room; at > keep; --at) {
    if (text[at] == ' ') {
      blank = at;
      break;
    }
  }
  if (blank > 0) {
    const size_t word_end = std::min(text.find(' ', blank + 1), text.size());
    if (word_end - blank - 1 <= room - keep) return blank;
  }
  for (size_t at = room; at > std::max(keep, room / 2); --at) {
    if (text[at - 1] == '\\' || text[at - 1] == '/') return at;
  }
  return room;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  width = std::max<size_t>(width, 1);
  std::vector<std::string> lines;
  while (text.size() > width) {
    const size_t cut = CutPoint(text, width, 0);
    lines.emplace_back(WithoutTrailingBlanks(text.substr(0, cut)));
    text = WithoutLeadingBlanks(text.substr(cut));
  }
  if (!text.empty() || lines.empty()) lines.emplace_back(text);
  return lines;
}

std::vector<std::string> WrapLines(const std::vector<std::string>& lines, size_t width,
                                   const std::vector<std::string>& whole) {
  width = std::max<size_t>(width, 8);
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    if (std::find(whole.begin(), whole.end(), line) != whole.end()) {
      wrapped.push_back(line);
      continue;
    }
    const size_t indent = std::min(line.find_first_not_of(' '), width / 2) + 4;
    std::string rest = line;
    while (rest.size() > width) {
      // A cut inside the indent would leave the next line as long as this one.
      const size_t cut = CutPoint(rest, width, indent);
      wrapped.emplace_back(WithoutTrailingBlanks(std::string_view(rest).substr(0, cut)));
      rest = std::string(indent, ' ') + std::string(WithoutLeadingBlanks(std::string_view(rest).substr(cut)));
    }
    wrapped.push_back(rest);
  }
  return wrapped;
}

}  // namespace talvorn
