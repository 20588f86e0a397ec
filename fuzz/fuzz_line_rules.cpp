// The mail and network files' line rules on arbitrary lines, against a conference list
// with deletions, clearings and moves. Each rule must carry every line that is no
// conference reference exactly as its file kind carries it, give a reference the number
// a plain walk of the list gives, and never put a line end into a line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/numbering.h"
#include "fuzz_support.h"
#include "mailers/line_rules.h"
#include "mailers/mailer_files.h"
#include "platform/dos_path.h"

namespace talvorn::fuzz {
namespace {

// Enough conferences that every three-digit number names one.
const ConferenceList& List() {
  static const ConferenceList list = EditedList(1000);
  return list;
}

const Renumbering& Numbers() {
  static const Renumbering numbers(List());
  return numbers;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first word of `line` after skipping separators, and where it starts.
std::string_view WordAt(std::string_view line, int index, std::string_view separators, size_t& start) {
  size_t position = 0;
  for (int found = 0; found < index; ++found) {
    position = line.find_first_not_of(separators, position);
    if (position == std::string_view::npos) return {};
    start = position;
    size_t end = line.find_first_of(separators, position);
    if (end == std::string_view::npos) end = line.size();
    if (found + 1 == index) return line.substr(position, end - position);
    position = end;
  }
  return {};
}

std::string_view LeadingDigits(std::string_view word) {
  size_t length = 0;
  while (length < word.size() && IsDigit(word[length])) ++length;
  return word.substr(0, length);
}

// Conference numbers in these files have at most three digits.
std::optional<uint16_t> Expected(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  return WalkNewNumber(List(), static_cast<uint32_t>(std::stoul(std::string(digits))));
}

std::string NumberText(std::string_view digits, uint16_t number, bool right_align) {
  char text[8];
  const bool zeros = digits.size() > 1 && digits.front() == '0';
  std::snprintf(text, sizeof text, zeros ? "%03u" : right_align ? "%3u" : "%u", static_cast<unsigned>(number));
  return text;
}

std::string Replaced(std::string_view line, size_t start, size_t length, std::string_view text) {
  return std::string(line.substr(0, start)) + std::string(text) + std::string(line.substr(start + length));
}

void CheckAreaLine(std::string_view line, SortedLines<>& sorted, std::vector<std::pair<uint16_t, std::string>>& arrived) {
  const AreaLine result = RewriteAreaLine(line, Numbers());
  const std::string_view trimmed = Trimmed(line);
  const std::string detail = "AREAS.BBS line " + Quote(line) + " gave " + Quote(result.text);
  const bool plain = trimmed.empty() || trimmed[0] == ';' || trimmed[0] == 'P' || trimmed[0] == 'p';
  size_t start = 0;
  const std::string_view digits = plain ? std::string_view{} : LeadingDigits(WordAt(trimmed, 1, " ,;", start));
  if (digits.empty()) {
    FUZZ_CHECK(result.kind == AreaLine::Kind::kKept && result.text == trimmed, detail);
    return;
  }
  const std::optional<uint16_t> expected = Expected(digits);
  if (!expected) {
    FUZZ_CHECK(result.kind == AreaLine::Kind::kDropped, detail);
    return;
  }
  FUZZ_CHECK(result.kind == AreaLine::Kind::kRenumbered && result.new_number == *expected, detail);
  FUZZ_CHECK(result.text == Replaced(trimmed, start, digits.size(), NumberText(digits, *expected, false)), detail);
  sorted.InsertSorted(result.new_number, result.text);
  arrived.emplace_back(result.new_number, result.text);
}

void CheckWmLine(std::string_view line) {
  const std::string result = RewriteWmLine(line, Numbers());
  const std::string_view trimmed = Trimmed(line);
  const std::string detail = "WM.CFG line " + Quote(line) + " gave " + Quote(result);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed.find("NETMAIL ") == std::string_view::npos) {
    FUZZ_CHECK(result == trimmed, detail);
    return;
  }
  size_t start = 0;
  const std::string_view digits = LeadingDigits(WordAt(trimmed, 2, " ", start));
  if (digits.empty()) {
    FUZZ_CHECK(result == trimmed, detail);
    return;
  }
  const std::optional<uint16_t> expected = Expected(digits);
  if (!expected) {
    FUZZ_CHECK(result == "; " + std::string(trimmed), detail);
  } else {
    FUZZ_CHECK(result == "  NETMAIL " + NumberText(digits, *expected, false), detail);
  }
}

// CONF (TNET.CFG) and SHORTNAME (TOMCAT.CFG) lines are never trimmed: a line that is no
// reference is carried byte for byte, a reference changes only in its number.
void CheckKeywordLine(std::string_view line, std::string_view keyword) {
  const bool conf = keyword == "CONF";
  const KeywordLine result = conf ? RewriteConfLine(line, Numbers()) : RewriteShortnameLine(line, Numbers());
  const std::string detail = std::string(keyword) + " line " + Quote(line) + " gave " + Quote(result.text);
  size_t start = 0;
  if (UpperCaseCp437(WordAt(line, 1, " ,;", start)) != keyword) {
    FUZZ_CHECK(result.kind == KeywordLine::Kind::kOther && result.text == line, detail);
    return;
  }
  const std::string_view digits = LeadingDigits(WordAt(line, 2, " ,;=", start));
  if (digits.empty()) {
    FUZZ_CHECK(result.kind == KeywordLine::Kind::kCarried && result.text == line, detail);
    return;
  }
  // TomCat! compares the number as text, so one written with leading zeros names nothing.
  const bool names_one = conf || digits.size() == 1 || digits.front() != '0';
  const std::optional<uint16_t> expected = names_one ? Expected(digits) : std::nullopt;
  if (!expected) {
    FUZZ_CHECK(result.kind == KeywordLine::Kind::kDropped, detail);
    return;
  }
  FUZZ_CHECK(result.kind == KeywordLine::Kind::kRenumbered, detail);
  const std::string text = conf ? NumberText(digits, *expected, true) : std::to_string(*expected);
  FUZZ_CHECK(result.text == Replaced(line, start, digits.size(), text), detail);
}

// A listed file's work names never lose the directory, and always carry the new extension.
void CheckListedNames(std::string_view path) {
  const std::string detail = "listed path " + Quote(path);
  for (const std::string_view extension : {"$$$", "BKZ"}) {
    const std::string renamed = ReplaceExtension(path, extension);
    FUZZ_CHECK(renamed.size() >= extension.size() + 1 &&
                   std::string_view(renamed).substr(renamed.size() - extension.size() - 1) ==
                       "." + std::string(extension),
               detail + " gave " + Quote(renamed));
    const size_t directory_end = path.find_last_of("\\/");
    if (directory_end != std::string_view::npos) {
      FUZZ_CHECK(renamed.compare(0, directory_end + 1, path.substr(0, directory_end + 1)) == 0,
                 detail + " gave " + Quote(renamed));
    }
  }
  const std::string_view name = ListedFileName(path);
  FUZZ_CHECK(name.find_first_of("\\/:") == std::string_view::npos &&
                 path.substr(path.size() - name.size()) == name,
             detail);
}

}  // namespace
}  // namespace talvorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvorn;
  using namespace talvorn::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  SortedLines<> sorted;
  std::vector<std::pair<uint16_t, std::string>> arrived;
  // Lines as the text reader hands them over: never holding a line feed.
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    CheckAreaLine(line, sorted, arrived);
    CheckWmLine(line);
    CheckKeywordLine(line, "CONF");
    CheckKeywordLine(line, "SHORTNAME");
    CheckListedNames(line);
    start = end + 1;
  }
  // Sorting orders by new number and keeps the arrival order of equal numbers.
  std::stable_sort(arrived.begin(), arrived.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t index = 0;
  sorted.ForEach([&](const std::string& line) {
    FUZZ_CHECK(index < arrived.size() && arrived[index].second == line, "sorted AREAS.BBS lines out of order");
    ++index;
  });
  FUZZ_CHECK(index == arrived.size(), "sorted AREAS.BBS lines lost");
  return 0;
}
