#include "app/batch/edit_script.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "model/editor_model.h"
#include "model/numbering.h"
#include "platform/dos_path.h"

namespace talvorn {
namespace {

// Beyond this many digits no board has the conference.
constexpr size_t kMaxDigits = 6;

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

std::optional<long> Number(const std::string& word) {
  if (word.empty() || word.size() > kMaxDigits) return std::nullopt;
  if (!std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stol(word);
}

std::string Lower(std::string word) {
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

// One line's instruction, or why it is bad.
struct ParsedLine {
  std::optional<EditInstruction> instruction;
  std::string why;
};

ParsedLine ParseLine(const std::vector<std::string>& words, int line_number) {
  EditInstruction instruction;
  instruction.line_number = line_number;
  const std::string keyword = Lower(words[0]);
  if (keyword == "delete" || keyword == "clear") {
    instruction.kind = keyword == "delete" ? EditInstruction::Kind::kDelete : EditInstruction::Kind::kClear;
    if (words.size() != 2) return {std::nullopt, keyword + " takes one conference number"};
    const std::optional<long> number = Number(words[1]);
    if (!number) return {std::nullopt, "not a conference number: " + words[1]};
    instruction.numbers.push_back(*number);
    return {instruction, {}};
  }
  if (keyword != "move") {
    return {std::nullopt, "unknown instruction: " + words[0] + " (delete, clear or move)"};
  }
  instruction.kind = EditInstruction::Kind::kMove;
  size_t at = 1;
  std::set<long> named;
  for (; at < words.size() && Lower(words[at]) != "before"; ++at) {
    const std::optional<long> number = Number(words[at]);
    if (!number) return {std::nullopt, "not a conference number: " + words[at]};
    if (!named.insert(*number).second) return {std::nullopt, "conference " + words[at] + " is named twice"};
    instruction.numbers.push_back(*number);
  }
  if (instruction.numbers.empty()) return {std::nullopt, "move names no conference to move"};
  if (at == words.size()) return {std::nullopt, "move needs \"before\" and a conference number or \"end\""};
  if (at + 2 != words.size()) return {std::nullopt, "\"before\" takes one conference number or \"end\""};
  const std::string& target = words[at + 1];
  if (Lower(target) == "end") return {instruction, {}};
  const std::optional<long> before = Number(target);
  if (!before) return {std::nullopt, "not a conference number or \"end\": " + target};
  if (named.contains(*before)) return {std::nullopt, "conference " + target + " is among the moved ones"};
  instruction.before = before;
  return {instruction, {}};
}

// The item that shows the conference of `old_number` now.
int ItemOf(const EditorModel& model, long old_number) {
  for (int item = 1; item <= model.item_count(); ++item) {
    if (model.Entry(item).OldNumber == old_number) return item;
  }
  return 0;  // checked before: never reached
}

// Tags `moved` in order and moves them in front of the conference of `before`; the
// tag list holds 99, so a longer list goes in runs, each after the one before.
void MoveBefore(EditorModel& model, const std::vector<long>& moved, long before) {
  for (size_t start = 0; start < moved.size(); start += TagList::kSlots) {
    const size_t end = std::min(moved.size(), start + TagList::kSlots);
    for (size_t i = start; i < end; ++i) {
      model.SetHighlight(ItemOf(model, moved[i]));
      model.ToggleTag();
    }
    model.SetHighlight(ItemOf(model, before));
    model.MoveTagged();
  }
}

void Move(EditorModel& model, const EditInstruction& move) {
  if (move.before) {
    MoveBefore(model, move.numbers, *move.before);
    return;
  }
  // To the end: in front of the last conference not moved, which then goes in front of
  // the moved ones. When every conference moves, the last named stays where the others
  // are put before it.
  const std::set<long> moved(move.numbers.begin(), move.numbers.end());
  for (int item = model.item_count(); item >= 1; --item) {
    const long last = model.Entry(item).OldNumber;
    if (moved.contains(last)) continue;
    MoveBefore(model, move.numbers, last);
    MoveBefore(model, {last}, move.numbers.front());
    return;
  }
  std::vector<long> rest(move.numbers.begin(), move.numbers.end() - 1);
  if (!rest.empty()) MoveBefore(model, rest, move.numbers.back());
}

}  // namespace

EditScript ParseEditScript(std::istream& in) {
  EditScript script;
  std::string line;
  int line_number = 0;
  // A conference moves once: a second move line would silently undo the first.
  std::map<long, int> moved_on;
  while (std::getline(in, line)) {
    ++line_number;
    // DOS editors end a text with Ctrl-Z; it and anything after it are no instructions.
    const size_t end_of_text = line.find('\x1A');
    const bool last_line = end_of_text != std::string::npos;
    if (last_line) line.resize(end_of_text);
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    const std::vector<std::string> words = Words(line);
    if (!words.empty()) {
      ParsedLine parsed = ParseLine(words, line_number);
      if (parsed.instruction) {
        if (parsed.instruction->kind == EditInstruction::Kind::kMove) {
          for (const long number : parsed.instruction->numbers) {
            const auto [first, added] = moved_on.emplace(number, line_number);
            if (!added) {
              script.errors.push_back({line_number, "conference " + std::to_string(number) + " is moved on lines " +
                                                        std::to_string(first->second) + " and " +
                                                        std::to_string(line_number) + "; a conference moves once"});
            }
          }
        }
        script.instructions.push_back(std::move(*parsed.instruction));
      } else {
        script.errors.push_back({line_number, std::move(parsed.why)});
      }
    }
    if (last_line) break;
  }
  return script;
}

std::vector<EditScriptError> AllEditErrors(const EditScript& script, int count) {
  std::vector<EditScriptError> errors = script.errors;
  for (EditScriptError& error : CheckEditNumbers(script, count)) errors.push_back(std::move(error));
  std::stable_sort(errors.begin(), errors.end(),
                   [](const EditScriptError& a, const EditScriptError& b) { return a.line_number < b.line_number; });
  return errors;
}

std::vector<EditScriptError> CheckEditNumbers(const EditScript& script, int count) {
  std::vector<EditScriptError> errors;
  const std::string range = count > 0 ? "the board's conferences are 0 to " + std::to_string(count - 1)
                                      : "the board has no conferences";
  for (const EditInstruction& instruction : script.instructions) {
    std::vector<long> named = instruction.numbers;
    if (instruction.before) named.push_back(*instruction.before);
    for (const long number : named) {
      if (number < count) continue;
      errors.push_back({instruction.line_number, "no conference " + std::to_string(number) + " (" + range + ")"});
      break;
    }
  }
  return errors;
}

ApplyResult ApplyEditScript(const EditScript& script, ConferenceList& conferences, TagList& tag_list,
                            int item_count, bool deletions_allowed) {
  EditorModel model(conferences, tag_list, item_count, deletions_allowed);
  ApplyResult result;
  // Moves only change the order and marks only the flags, so moves go first: the
  // editor does not tag a marked conference.
  for (const EditInstruction& instruction : script.instructions) {
    if (instruction.kind == EditInstruction::Kind::kMove) Move(model, instruction);
  }
  for (const EditInstruction& instruction : script.instructions) {
    if (instruction.kind == EditInstruction::Kind::kMove) continue;
    model.SetHighlight(ItemOf(model, instruction.numbers.front()));
    const ConferenceEntry& entry = model.Entry(model.highlight());
    // Naming a conference twice marks it once: the editor's key would take the mark back.
    if (instruction.kind == EditInstruction::Kind::kDelete) {
      if (!entry.Deleted && !model.ToggleDelete()) result.deletions_refused = true;
    } else if (!entry.Cleared) {
      model.ToggleClear();
    }
  }
  const Renumbering numbers(conferences);
  for (const ConferenceEntry& entry : conferences) result.changes = result.changes || entry.Deleted || entry.Cleared;
  for (const Renumbering::Step& step : numbers.steps()) {
    result.changes = result.changes || step.entry->OldNumber != step.new_number;
  }
  return result;
}

}  // namespace talvorn
