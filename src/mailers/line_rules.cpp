#include "mailers/line_rules.h"

#include <cstdio>
#include <utility>

#include "platform/dos_path.h"

namespace talvorn {
namespace {

// The cast matters where char is signed: bytes from 128 up would be negative and be trimmed as
// blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Three is the least width, not the most: 7 gives "007". Eight characters hold the largest 16-bit
// number, five digits, and the final zero.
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

}  // namespace

// The result is a view into `line` and must not outlive its text. A line of blanks alone gives an
// empty view.
std::string_view TrimLine(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

std::optional<uint16_t> LookUpField(const NumberField& field, const Renumbering& numbers) {
  // A longer number names no conference: the board holds at most 1000 of them.
  if (field.digits.empty() || field.digits.size() > kMaxNumberDigits) return std::nullopt;
  // At most three digits get here, so the value stays below 1000 and cannot overflow: "045" goes
  // 0, 4, 45.
  uint32_t value = 0;
  for (const char digit : field.digits) value = value * 10 + static_cast<uint32_t>(digit - '0');
  return numbers.FindNewNumber(value);
}

// The leading zero is tested first and wins over `right_align`. For new number 12, "007" becomes
// "012", while a lone "0" is not a padded number and becomes "12", or " 12" when aligned.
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

// "AREAS.BBS" with "BAK" gives "AREAS.BAK". In "C:\BB.S\AREAS" the last dot has a backslash after
// it, so the result is "C:\BB.S\AREAS.BAK".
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
  return SplitDosName(path).file;
}

std::string ListedFileStatusText(std::string_view path) {
  return "Updating " + UpperCaseCp437(ListedFileName(path));
}

namespace {

// The rules, on any text that gives its size and its characters by position: a held
// line (std::string_view) or a TextLine read where it lies. They look at the characters
// they need and no others, and describe the result as an edit of the line.

template <typename Text>
std::pair<size_t, size_t> TrimBounds(const Text& line) {
  // Same trimming as TrimLine, but as positions, since a long line may not be in memory as text.
  // For a line of blanks both come out as its size, and the rules test begin == end for that.
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  return {begin, end};
}

bool IsSeparatorOf(char c, std::string_view separators) { return separators.find(c) != std::string_view::npos; }

struct WordSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Word `index` (from 1) of the characters [from, to), words being runs of characters
// not in `separators`.
template <typename Text>
std::optional<WordSpan> FindWord(const Text& line, size_t from, size_t to, int index, std::string_view separators) {
  // The positions returned count from the start of the line, not from `from`, so they can go
  // straight into a LineEdit.
  size_t position = from;
  for (int found = 0;;) {
    while (position < to && IsSeparatorOf(line[position], separators)) ++position;
    if (position >= to) return std::nullopt;
    size_t end = position;
    while (end < to && !IsSeparatorOf(line[end], separators)) ++end;
    if (++found == index) return WordSpan{position, end};
    position = end;
  }
}

// The number field a word starts with: the run of decimal digits at its start, empty when
// there is none. Digits past the most a conference number has are not kept: such a field
// names no conference whatever they are.
struct FieldDigits {
  size_t start = 0;
  std::string digits;
  // The field's digits are a view of this object's string, so the field is good only as long as
  // this object lives and `digits` is unchanged.
  NumberField field() const { return NumberField{start, digits}; }
};

template <typename Text>
FieldDigits DigitsOf(const Text& line, const WordSpan& word) {
  FieldDigits result{word.begin, {}};
  // The <= lets one digit too many through on purpose: "12345" is kept as "1234", which
  // LookUpField refuses for its length. Stopping at three would turn it into conference 123.
  for (size_t i = word.begin; i < word.end && IsDigit(line[i]) && result.digits.size() <= kMaxNumberDigits; ++i) {
    result.digits += line[i];
  }
  return result;
}

template <typename Text>
bool WordIs(const Text& line, const WordSpan& word, std::string_view keyword) {
  // Only the line's characters are upper-cased below, so `keyword` must be given in capitals.
  if (word.end - word.begin != keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    if (UpperCaseCp437(line[word.begin + i]) != keyword[i]) return false;
  }
  return true;
}

template <typename Text>
bool Contains(const Text& line, size_t from, size_t to, std::string_view needle) {
  // `from` must not be past `to`, or the unsigned difference wraps round. Letter case counts in
  // this search, unlike in WordIs.
  if (to - from < needle.size()) return false;
  for (size_t i = from; i + needle.size() <= to; ++i) {
    size_t k = 0;
    while (k < needle.size() && line[i + k] == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The replaced field is empty and sits at the end, so applying the edit gives [begin, end)
// unchanged.
LineEdit Keep(size_t begin, size_t end) { return LineEdit{{}, begin, end, end, end, {}}; }

// The end of the field comes from the number of digits kept. That is the whole field only up to
// three digits, which holds here because callers come after a successful LookUpField.
LineEdit Replace(size_t begin, size_t end, const FieldDigits& field, std::string text) {
  return LineEdit{{}, begin, end, field.start, field.start + field.digits.size(), std::move(text)};
}

template <typename Text>
AreaEdit AreaRule(const Text& line, const Renumbering& numbers) {
  const auto [begin, end] = TrimBounds(line);
  AreaEdit result;
  result.edit = Keep(begin, end);
  // The untouched cases return with the trimmed Keep edit and the default kind, kKept. Testing
  // begin == end first also keeps line[begin] within the line.
  if (begin == end || line[begin] == ';' || line[begin] == 'P' || line[begin] == 'p') return result;
  const std::optional<WordSpan> first = FindWord(line, begin, end, 1, kAreaSeparators);
  if (!first) return result;
  // A line that does not start with a number (a path, a "!" or "#" prefix) names no
  // conference and stays as it is.
  const FieldDigits field = DigitsOf(line, *first);
  if (field.digits.empty()) return result;
  const std::optional<uint16_t> new_number = LookUpField(field.field(), numbers);
  if (!new_number) {
    result.kind = AreaLine::Kind::kDropped;
    return result;
  }
  result.kind = AreaLine::Kind::kRenumbered;
  // Only the digits change: "  12 GENERAL " with 12 now 7 becomes "7 GENERAL".
  result.edit = Replace(begin, end, field, NewNumberText(field.field(), *new_number));
  result.new_number = *new_number;
  return result;
}

template <typename Text>
LineEdit WmRule(const Text& line, const Renumbering& numbers) {
  const auto [begin, end] = TrimBounds(line);
  LineEdit kept = Keep(begin, end);
  // WildMail's keyword is only recognised in capitals and followed by a blank.
  if (begin == end || line[begin] == ';' || !Contains(line, begin, end, "NETMAIL ")) return kept;
  // The number is taken from the second blank-separated word of the line, wherever the keyword was
  // found.
  const std::optional<WordSpan> second = FindWord(line, begin, end, 2, kNetmailSeparators);
  if (!second) return kept;
  const FieldDigits field = DigitsOf(line, *second);
  if (field.digits.empty()) return kept;
  const std::optional<uint16_t> new_number = LookUpField(field.field(), numbers);
  // A conference that is gone keeps its line as a comment, so the line count and the
  // sysop's setting stay visible.
  if (!new_number) {
    // "NETMAIL 12" becomes "; NETMAIL 12". A later run sees the semicolon first and leaves the
    // line alone.
    kept.prefix = "; ";
    return kept;
  }
  // The new line is built whole in the prefix. The positions stay zero, so ApplyEdit and
  // WriteEdited add nothing from the old line.
  LineEdit renumbered;
  renumbered.prefix = "  NETMAIL " + NewNumberText(field.field(), *new_number);
  return renumbered;
}

// The keyword test of CONF and SHORTNAME lines: the first word, in any letter case. The
// lines are carried untrimmed.
template <typename Text>
KeywordEdit KeywordRule(const Text& line, std::string_view keyword, std::optional<FieldDigits>& field) {
  // `field` is set only for a keyword line whose second word starts with a digit. Otherwise it
  // stays empty, and the caller returns this result as it is, kOther or kCarried.
  KeywordEdit result;
  result.edit = Keep(0, line.size());
  const std::optional<WordSpan> first = FindWord(line, 0, line.size(), 1, kAreaSeparators);
  if (!first || !WordIs(line, *first, keyword)) return result;
  result.kind = KeywordLine::Kind::kCarried;
  // "=" separates words here but not in the keyword test above. "CONF = 12" gives the field 12,
  // while in "CONF=12" the first word is the whole text and the line is kOther.
  const std::optional<WordSpan> second = FindWord(line, 0, line.size(), 2, kFieldSeparators);
  if (!second) return result;
  FieldDigits digits = DigitsOf(line, *second);
  if (!digits.digits.empty()) field = std::move(digits);
  return result;
}

template <typename Text>
KeywordEdit ConfRule(const Text& line, const Renumbering& numbers) {
  std::optional<FieldDigits> field;
  KeywordEdit result = KeywordRule(line, "CONF", field);
  if (!field) return result;
  const std::optional<uint16_t> new_number = LookUpField(field->field(), numbers);
  if (!new_number) {
    result.kind = KeywordLine::Kind::kDropped;
    return result;
  }
  result.kind = KeywordLine::Kind::kRenumbered;
  // Right-aligned in three characters in place of the digits: in "CONF = 12" with new number 7,
  // "12" becomes "  7".
  result.edit = Replace(0, line.size(), *field, NewNumberText(field->field(), *new_number, /*right_align=*/true));
  return result;
}

template <typename Text>
KeywordEdit ShortnameRule(const Text& line, const Renumbering& numbers) {
  std::optional<FieldDigits> field;
  KeywordEdit result = KeywordRule(line, "SHORTNAME", field);
  if (!field) return result;
  // TomCat! matches the field as text against the conference's number, so a number
  // written with leading zeros names no conference.
  const bool plain_decimal = field->digits.size() == 1 || field->digits.front() != '0';
  // A lone "0" is plain and is looked up; "05" is not, and takes the same way as a conference that
  // is gone.
  const std::optional<uint16_t> new_number = plain_decimal ? LookUpField(field->field(), numbers) : std::nullopt;
  if (!new_number) {
    result.kind = KeywordLine::Kind::kDropped;
    return result;
  }
  result.kind = KeywordLine::Kind::kRenumbered;
  result.edit = Replace(0, line.size(), *field, std::to_string(*new_number));
  return result;
}

// A held line is looked at as text, a longer one where it lies.
template <typename Rule>
auto OnLine(const TextLine& line, Rule&& rule) {
  // The rule is a generic lambda, compiled once for each kind of text. Both calls must give the
  // same type, as this is one conditional expression.
  return line.held() ? rule(std::string_view(line.text())) : rule(line);
}

}  // namespace

LineEdit WholeLine(size_t size) { return Keep(0, size); }

// Relies on begin <= field_begin <= field_end <= end <= the line's size. With begin past the size
// substr throws, and with the others out of order the lengths wrap round.
std::string ApplyEdit(std::string_view line, const LineEdit& edit) {
  std::string result = edit.prefix;
  result.append(line.substr(edit.begin, edit.field_begin - edit.begin));
  result.append(edit.field_text);
  result.append(line.substr(edit.field_end, edit.end - edit.field_end));
  return result;
}

// Writes the same pieces in the same order as ApplyEdit, so the two must be changed together. The
// parts of the line go out by position, without a joined string.
void WriteEdited(TextWriter& out, const TextLine& line, const LineEdit& edit) {
  out.Write(edit.prefix);
  out.Write(line, edit.begin, edit.field_begin);
  out.Write(edit.field_text);
  out.Write(line, edit.field_end, edit.end);
  out.Write("\r\n");
}

AreaLine RewriteAreaLine(std::string_view line, const Renumbering& numbers) {
  const AreaEdit edit = AreaRule(line, numbers);
  AreaLine result;
  result.kind = edit.kind;
  // A dropped area line has empty text, so callers must go by the kind: a kept blank line is empty
  // as well.
  if (edit.kind != AreaLine::Kind::kDropped) result.text = ApplyEdit(line, edit.edit);
  result.new_number = edit.new_number;
  return result;
}

AreaEdit EditAreaLine(const TextLine& line, const Renumbering& numbers) {
  return OnLine(line, [&](const auto& text) { return AreaRule(text, numbers); });
}

std::string RewriteWmLine(std::string_view line, const Renumbering& numbers) {
  return ApplyEdit(line, WmRule(line, numbers));
}

LineEdit EditWmLine(const TextLine& line, const Renumbering& numbers) {
  return OnLine(line, [&](const auto& text) { return WmRule(text, numbers); });
}

KeywordLine RewriteConfLine(std::string_view line, const Renumbering& numbers) {
  const KeywordEdit edit = ConfRule(line, numbers);
  // The text is filled for a dropped line too and then holds the line unchanged; only the kind
  // tells that it is to go.
  return KeywordLine{edit.kind, ApplyEdit(line, edit.edit)};
}

KeywordLine RewriteShortnameLine(std::string_view line, const Renumbering& numbers) {
  const KeywordEdit edit = ShortnameRule(line, numbers);
  return KeywordLine{edit.kind, ApplyEdit(line, edit.edit)};
}

KeywordEdit EditConfLine(const TextLine& line, const Renumbering& numbers) {
  return OnLine(line, [&](const auto& text) { return ConfRule(text, numbers); });
}

KeywordEdit EditShortnameLine(const TextLine& line, const Renumbering& numbers) {
  return OnLine(line, [&](const auto& text) { return ShortnameRule(text, numbers); });
}

}  // namespace talvorn
