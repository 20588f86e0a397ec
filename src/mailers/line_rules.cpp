#include "mailers/line_rules.h"

#include <cstdio>

#include "platform/dos_path.h"

namespace talvorn {
namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string ZeroPadded(uint16_t number) {
  char text[8];
  std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(number));
  return text;
}

std::string BlankPadded(uint16_t number) {
  char text[8];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(number));
  return text;
}

// The keyword test of CONF and SHORTNAME lines: the first word, in any letter case.
bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
  const std::optional<Word> first = NthWord(line, 1, kAreaSeparators);
  return first && UpperCaseCp437(first->text) == keyword;
}

}  // namespace

std::string_view TrimLine(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

std::optional<Word> NthWord(std::string_view line, int index, std::string_view separators) {
  size_t position = 0;
  for (int found = 0;;) {
    position = line.find_first_not_of(separators, position);
    if (position == std::string_view::npos) return std::nullopt;
    size_t end = line.find_first_of(separators, position);
    if (end == std::string_view::npos) end = line.size();
    if (++found == index) return Word{position, line.substr(position, end - position)};
    position = end;
  }
}

std::optional<NumberField> ReadNumberField(const Word& word) {
  size_t length = 0;
  while (length < word.text.size() && IsDigit(word.text[length])) ++length;
  if (length == 0) return std::nullopt;
  return NumberField{word.start, word.text.substr(0, length)};
}

std::optional<uint16_t> LookUpField(const NumberField& field, const Renumbering& numbers) {
  // A longer number names no conference: the board holds at most 1000 of them.
  if (field.digits.empty() || field.digits.size() > kMaxNumberDigits) return std::nullopt;
  uint32_t value = 0;
  for (const char digit : field.digits) value = value * 10 + static_cast<uint32_t>(digit - '0');
  return numbers.FindNewNumber(value);
}

std::string NewNumberText(const NumberField& field, uint16_t new_number, bool right_align) {
  if (field.digits.size() > 1 && field.digits.front() == '0') return ZeroPadded(new_number);
  return right_align ? BlankPadded(new_number) : std::to_string(new_number);
}

std::string ReplaceField(std::string_view line, const NumberField& field, std::string_view text) {
  std::string result(line.substr(0, field.start));
  result.append(text);
  result.append(line.substr(field.start + field.digits.size()));
  return result;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const size_t dot = path.rfind('.');
  std::string result;
  if (dot != std::string_view::npos && path.find_first_of("\\/", dot) == std::string_view::npos) {
    result = path.substr(0, dot + 1);
  } else {
    result = path;
    result += '.';
  }
  result.append(extension);
  return result;
}

std::string_view ListedFileName(std::string_view path) {
  const size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string ListedFileStatusText(std::string_view path) {
  return "Updating " + UpperCaseCp437(ListedFileName(path));
}

AreaLine RewriteAreaLine(std::string_view line, const Renumbering& numbers) {
  const std::string_view trimmed = TrimLine(line);
  AreaLine result;
  result.text = trimmed;
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == 'P' || trimmed[0] == 'p') return result;
  const std::optional<Word> first = NthWord(trimmed, 1, kAreaSeparators);
  if (!first) return result;
  // A line that does not start with a number (a path, a "!" or "#" prefix) names no
  // conference and stays as it is.
  const std::optional<NumberField> field = ReadNumberField(*first);
  if (!field) return result;
  const std::optional<uint16_t> new_number = LookUpField(*field, numbers);
  if (!new_number) {
    result.kind = AreaLine::Kind::kDropped;
    result.text.clear();
    return result;
  }
  result.kind = AreaLine::Kind::kRenumbered;
  result.text = ReplaceField(trimmed, *field, NewNumberText(*field, *new_number));
  result.new_number = *new_number;
  return result;
}

std::string RewriteWmLine(std::string_view line, const Renumbering& numbers) {
  const std::string_view trimmed = TrimLine(line);
  // WildMail's keyword is only recognised in capitals and followed by a blank.
  if (trimmed.empty() || trimmed[0] == ';' || trimmed.find("NETMAIL ") == std::string_view::npos) {
    return std::string(trimmed);
  }
  const std::optional<Word> second = NthWord(trimmed, 2, kNetmailSeparators);
  if (!second) return std::string(trimmed);
  const std::optional<NumberField> field = ReadNumberField(*second);
  if (!field) return std::string(trimmed);
  const std::optional<uint16_t> new_number = LookUpField(*field, numbers);
  // A conference that is gone keeps its line as a comment, so the line count and the
  // sysop's setting stay visible.
  if (!new_number) return "; " + std::string(trimmed);
  return "  NETMAIL " + NewNumberText(*field, *new_number);
}

KeywordLine RewriteConfLine(std::string_view line, const Renumbering& numbers) {
  KeywordLine result;
  result.text = line;
  if (!StartsWithKeyword(line, "CONF")) return result;
  result.kind = KeywordLine::Kind::kCarried;
  const std::optional<Word> second = NthWord(line, 2, kFieldSeparators);
  if (!second) return result;
  const std::optional<NumberField> field = ReadNumberField(*second);
  if (!field) return result;
  const std::optional<uint16_t> new_number = LookUpField(*field, numbers);
  if (!new_number) {
    result.kind = KeywordLine::Kind::kDropped;
    return result;
  }
  result.kind = KeywordLine::Kind::kRenumbered;
  result.text = ReplaceField(line, *field, NewNumberText(*field, *new_number, /*right_align=*/true));
  return result;
}

KeywordLine RewriteShortnameLine(std::string_view line, const Renumbering& numbers) {
  KeywordLine result;
  result.text = line;
  if (!StartsWithKeyword(line, "SHORTNAME")) return result;
  result.kind = KeywordLine::Kind::kCarried;
  const std::optional<Word> second = NthWord(line, 2, kFieldSeparators);
  if (!second) return result;
  const std::optional<NumberField> field = ReadNumberField(*second);
  if (!field) return result;
  // TomCat! matches the field as text against the conference's number, so a number
  // written with leading zeros names no conference.
  const bool plain_decimal = field->digits.size() == 1 || field->digits.front() != '0';
  const std::optional<uint16_t> new_number =
      plain_decimal ? LookUpField(*field, numbers) : std::nullopt;
  if (!new_number) {
    result.kind = KeywordLine::Kind::kDropped;
    return result;
  }
  result.kind = KeywordLine::Kind::kRenumbered;
  result.text = ReplaceField(line, *field, std::to_string(*new_number));
  return result;
}

}  // namespace talvorn
