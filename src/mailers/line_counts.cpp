/*
 * Works out the preview's counts by running each line through the Rewrite rules and comparing the
 * result with the line as read. ReadLines drives the reading and hands each line to a counting
 * lambda, which keeps its state in the caller's locals. Nothing is written.
 */
#include "mailers/line_counts.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "model/processing_step.h"
#include "platform/failure.h"

namespace talvorn {
namespace {

// Lines are classified by their first words; the rest of a very long line is not needed.
constexpr size_t kLineStart = 4096;

template <typename Count>
bool ReadLines(DosFiles& files, const std::string& name, Count&& count) {
  std::optional<TextReader> reader = files.OpenText(name);
  if (!reader) return false;
  std::string line;
  try {
    while (reader->ReadLine(line, kLineStart)) count(line);
  } catch (const UnexpectedFailure&) {
    // Lines before the failure have already been counted, so callers must drop their totals on
    // false; they return an empty text.
    return false;
  }
  return true;
}

std::string ChangedAndDropped(uint64_t renumbered, uint64_t dropped, std::string_view one, std::string_view many) {
  return CountOf(renumbered, one, many) + " renumbered, " + std::to_string(dropped) + " dropped";
}

}  // namespace

std::string CountAreaLines(DosFiles& files, const std::string& name, const Renumbering& numbers, bool sorted) {
  uint64_t renumbered = 0;
  uint64_t dropped = 0;
  bool header = true;
  const bool read = ReadLines(files, name, [&](const std::string& line) {
    // The exchange gives true once, for the first line, and false from then on, so the header is
    // neither classified nor counted.
    if (std::exchange(header, false)) return;
    const AreaLine area = RewriteAreaLine(line, numbers);
    if (area.kind == AreaLine::Kind::kDropped) ++dropped;
    // The rule returns area lines trimmed, so the comparison is with the trimmed line: losing
    // outer blanks, or getting the same number again, is no change.
    if (area.kind == AreaLine::Kind::kRenumbered && area.text != TrimLine(line)) ++renumbered;
  });
  if (!read) return {};
  return ChangedAndDropped(renumbered, dropped, "area line", "area lines") + (sorted ? ", sorted by number" : "");
}

std::string CountKeywordLines(DosFiles& files, const std::string& name, const Renumbering& numbers,
                              KeywordLine (*rewrite)(std::string_view, const Renumbering&), size_t block_tail,
                              std::string_view one, std::string_view many) {
  uint64_t renumbered = 0;
  uint64_t dropped = 0;
  size_t skip = 0;
  const bool read = ReadLines(files, name, [&](const std::string& line) {
    // Lines inside a block are passed over unread by the rule. With a block_tail of 4, a keyword
    // line and the four after it count once at most.
    if (skip > 0) {
      --skip;
      return;
    }
    const KeywordLine rewritten = rewrite(line, numbers);
    if (rewritten.kind == KeywordLine::Kind::kOther) return;
    // Set for a carried keyword line too, since its block also has to be stepped over.
    skip = block_tail;
    if (rewritten.kind == KeywordLine::Kind::kDropped) ++dropped;
    if (rewritten.kind == KeywordLine::Kind::kRenumbered && rewritten.text != line) ++renumbered;
  });
  return read ? ChangedAndDropped(renumbered, dropped, one, many) : std::string();
}

std::string CountNetmailLines(DosFiles& files, const std::string& name, const Renumbering& numbers) {
  uint64_t changed = 0;
  const bool read = ReadLines(files, name, [&](const std::string& line) {
    if (RewriteWmLine(line, numbers) != TrimLine(line)) ++changed;
  });
  return read ? CountOf(changed, "line", "lines") + " renumbered or commented out" : std::string();
}

}  // namespace talvorn
