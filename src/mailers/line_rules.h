#pragma once
// The text rules the mail and network updaters share: trimming, words, conference
// number fields, and the treatment of one line of each file kind. Pure functions over
// strings, so every rule can be checked (and fuzzed) without files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/numbering.h"
#include "platform/text_file.h"

namespace talvorn {

// Word separators of the file kinds.
inline constexpr std::string_view kAreaSeparators = " ,;";      // AREAS.BBS, keyword tests
inline constexpr std::string_view kNetmailSeparators = " ";     // WM.CFG
inline constexpr std::string_view kFieldSeparators = " ,;=";    // CONF and SHORTNAME fields

// Conference numbers in these text files have at most three digits.
inline constexpr size_t kMaxNumberDigits = 3;

// The line without the characters 0 to 32 at either end.
std::string_view TrimLine(std::string_view line);

// A conference number as it stands in a line: the run of decimal digits that starts a
// field, whatever follows it.
struct NumberField {
  size_t start = 0;  // position of the first digit in the line
  std::string_view digits;
};
// The conference the field names, looked up in the renumbering: none when it has no
// live conference (deleted, cleared, unknown) or has more digits than any board's
// conference number.
std::optional<uint16_t> LookUpField(const NumberField& field, const Renumbering& numbers);

// The new number's text for a field: zero-padded to three digits when the field had
// more than one digit and a leading zero; otherwise plain, or right-aligned in three
// characters with blanks in front when `right_align`.
std::string NewNumberText(const NumberField& field, uint16_t new_number, bool right_align = false);

// The line with exactly the field's digits replaced by `text`.
std::string ReplaceField(std::string_view line, const NumberField& field, std::string_view text);

// The extension of a path is the text after its last "."; a "." followed anywhere by
// "\" or "/" is part of a directory name. A path without one gets "." + `extension`.
std::string ReplaceExtension(std::string_view path, std::string_view extension);
// A listed file's name: the text after the last "\", "/" or ":".
std::string_view ListedFileName(std::string_view path);
// "Updating " + the listed file's name in upper case.
std::string ListedFileStatusText(std::string_view path);

// ---------------------------------------------------------------------------------------
// A rewritten line, described by the line it comes from so that a line of any length can
// be rewritten without holding it: `prefix`, then the line's characters [begin, end)
// with [field_begin, field_end) among them replaced by `field_text`.
struct LineEdit {
  std::string prefix;
  size_t begin = 0;
  size_t end = 0;
  size_t field_begin = 0;  // begin <= field_begin <= field_end <= end
  size_t field_end = 0;
  std::string field_text;
};
// The line as it is.
LineEdit WholeLine(size_t size);
std::string ApplyEdit(std::string_view line, const LineEdit& edit);
// The rewritten line, then CR LF.
void WriteEdited(TextWriter& out, const TextLine& line, const LineEdit& edit);

// Each rule below comes twice: on a line held as text (Rewrite...), and as an edit of a
// line as read, held or not (Edit...). Both give the same line.

// ---------------------------------------------------------------------------------------
// AREAS.BBS lines after the first.

struct AreaLine {
  enum class Kind {
    kKept,        // written trimmed in its place: empty, comment, "P" line, no number
    kRenumbered,  // carries its conference's new number
    kDropped,     // its conference is gone
  };
  Kind kind = Kind::kKept;
  std::string text;
  uint16_t new_number = 0;  // the sort key of a renumbered line
};
AreaLine RewriteAreaLine(std::string_view line, const Renumbering& numbers);
struct AreaEdit {
  AreaLine::Kind kind = AreaLine::Kind::kKept;
  LineEdit edit;
  uint16_t new_number = 0;
};
AreaEdit EditAreaLine(const TextLine& line, const Renumbering& numbers);

// ---------------------------------------------------------------------------------------
// WM.CFG lines: every line is written, trimmed; a NETMAIL line is renumbered or
// commented out.
std::string RewriteWmLine(std::string_view line, const Renumbering& numbers);
LineEdit EditWmLine(const TextLine& line, const Renumbering& numbers);

// ---------------------------------------------------------------------------------------
// TNET.CFG CONF lines and TOMCAT.CFG SHORTNAME lines (never trimmed).

struct KeywordLine {
  enum class Kind {
    kOther,       // not a line of the keyword: carried unchanged
    kCarried,     // the keyword without a number: carried unchanged
    kRenumbered,  // `text` carries the new number
    kDropped,     // its conference is gone
  };
  Kind kind = Kind::kOther;
  std::string text;
};
// A CONF line starts a block of five lines; the caller carries or drops the block.
KeywordLine RewriteConfLine(std::string_view line, const Renumbering& numbers);
KeywordLine RewriteShortnameLine(std::string_view line, const Renumbering& numbers);
struct KeywordEdit {
  KeywordLine::Kind kind = KeywordLine::Kind::kOther;
  LineEdit edit;
};
KeywordEdit EditConfLine(const TextLine& line, const Renumbering& numbers);
KeywordEdit EditShortnameLine(const TextLine& line, const Renumbering& numbers);

}  // namespace talvorn
