/*
 * Writes the report of a run's deletions, clearings and renumberings to the log. ActionLogLines
 * builds the text from the plan alone, and AppendToLog writes it and turns a failure into false.
 * The processing step joins the two: it first lists the log among the plan's files with a size
 * estimate, then writes it when run, both only if LogActions is set.
 */
#include "bbsfiles/action_log.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/numbering.h"
#include "model/program_identity.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "platform/visible_text.h"

namespace talvorn {
namespace {

// Stands in for an empty block, so each title has a line under it.
constexpr const char* kNoneProcessed = " *  None processed!";

// The new number comes first. Both have the same type, so swapped arguments would compile: (3, 5)
// means old conference 5 became 3.
std::string MovedLine(uint16_t new_number, uint16_t old_number) {
  return "  -  New Conf: " + std::to_string(new_number) +
         "  |  Old Conf: " + std::to_string(old_number);
}

constexpr const char* kStep = "WriteActionLog";
// A report line is shorter than this.
constexpr uint64_t kLogLineBytes = 80;

}  // namespace

std::vector<std::string> ActionLogLines(const Plan& plan) {
  std::vector<std::string> lines = {
      std::string(78, '-'), kBanner, "Date: " + FormatDate(plan.today), "", "Deletions:", ""};
  // The block is taken by value, so the placeholder goes into the lambda's own copy.
  const auto add_block = [&lines](std::vector<std::string> block) {
    if (block.empty()) block.push_back(kNoneProcessed);
    lines.insert(lines.end(), block.begin(), block.end());
  };

  std::vector<std::string> deletions;
  // Deletions are reported by old number only.
  for (const ConferenceEntry& entry : plan.conferences()) {
    if (entry.Deleted)
      deletions.push_back("Conference: " + std::to_string(entry.OldNumber) + " DELETED!");
  }
  add_block(std::move(deletions));
  lines.insert(lines.end(), {"", "Clearings:", ""});

  const Renumbering& numbering = plan.renumbering();
  std::vector<std::string> clearings;
  for (const Renumbering::Step& step : numbering.steps()) {
    // A cleared conference is listed by its new number, with a second line only if it moved: old 5
    // cleared as new 3 gives both lines.
    if (!step.entry->Cleared) continue;
    clearings.push_back(" Conference: " + std::to_string(step.new_number) + "  CLEARED!");
    if (step.new_number != step.entry->OldNumber) {
      clearings.push_back(MovedLine(step.new_number, step.entry->OldNumber));
    }
  }
  add_block(std::move(clearings));
  lines.insert(lines.end(), {"", "Changes:", ""});

  std::vector<std::string> changes;
  for (const Renumbering::Step& step : numbering.steps()) {
    // Cleared conferences that moved already have their line in the block above, so they are
    // skipped to avoid listing them twice.
    if (step.entry->Cleared || step.new_number == step.entry->OldNumber) continue;
    changes.push_back(MovedLine(step.new_number, step.entry->OldNumber));
  }
  add_block(std::move(changes));
  return lines;
}

// False covers both a log that would not open and a failure thrown while writing or closing; in
// the second case some lines may already be in the file.
bool AppendToLog(DosFiles& files, const std::string& log_name, const std::vector<std::string>& lines) {
  try {
    std::optional<TextWriter> log = files.FileExists(log_name) ? files.AppendText(log_name) : files.CreateText(log_name);
    if (!log) return false;
    for (const std::string& line : lines) log->WriteLine(VisibleControlBytes(line));
    log->Close();
    return true;
  } catch (const UnexpectedFailure&) {
    return false;
  }
}

namespace {

class ActionLog : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }
  bool ChangesBoard() const override { return false; }

  MaybeStop ListFiles(Plan& plan, DosFiles&) const override {
    if (!plan.settings().LogActions) return {};
    // The header and block titles, and at most two lines a conference.
    const uint64_t lines = 16 + 2 * plan.conferences().size();
    // The fixed lines number 12, or 15 with three placeholders, within the 16 allowed. Ten
    // conferences give 16 + 20 = 36 lines, or 2880 bytes.
    plan.Add(*this, FileUse::kAppend, plan.log_file, {}, lines * kLogLineBytes);
    return {};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    // The same test as in ListFiles; the two must agree, or the step would write a file the plan
    // doesn't list.
    if (!plan.settings().LogActions) return {};
    const std::string& log_name = plan.log_file;
    progress.StartStep(" Status ");
    progress.ShowText("Logging ALL actions!");

    // Every board file has been rewritten by now. A log that cannot be written must not
    // end the run in a failure box: the operator would take the reorganisation for
    // failed and repeat it on the renumbered board.
    if (!AppendToLog(files, log_name, ActionLogLines(plan))) progress.ReportProblem("Error opening: " + log_name);
    // Reached after a failed write too, so the step begun above is closed either way.
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& ActionLogStep() {
  // Built on the first call and kept until the program ends, so the reference stays valid; the
  // step holds no data of its own.
  static const ActionLog step;
  return step;
}

}  // namespace talvorn
