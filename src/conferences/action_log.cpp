/*
 * Composes a text report of what was decided about the conferences and writes it to TALVORN.LOG,
 * adding to the end when the log already exists. The report has three blocks, for deletions,
 * clearings and changes of number, all worked out from the marks, old numbers and order in the
 * conference list. That list must therefore still be as the operator left it when the log is
 * written. A status window stays open throughout.
 */
#include "conferences/action_log.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/numbering.h"
#include "driver/configuration.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "platform/visible_text.h"

namespace talvorn {
namespace {

constexpr const char* kNoneProcessed = " *  None processed!";

std::string MovedLine(uint16_t new_number, uint16_t old_number) {
  return "  -  New Conf: " + std::to_string(new_number) +
         "  |  Old Conf: " + std::to_string(old_number);
}

// The report's lines, derived from the list alone: what the operator decided.
std::vector<std::string> ReportLines(const RunState& state) {
  std::vector<std::string> lines = {
      std::string(78, '-'), kBanner, "Date: " + FormatDate(state.today()), "", "Deletions:", ""};
  // Takes the block by value so that it can add the placeholder itself; every heading is then
  // followed by at least one line.
  const auto add_block = [&lines](std::vector<std::string> block) {
    if (block.empty()) block.push_back(kNoneProcessed);
    lines.insert(lines.end(), block.begin(), block.end());
  };

  std::vector<std::string> deletions;
  for (const ConferenceEntry& entry : state.conferences) {
    if (entry.Deleted)
      deletions.push_back("Conference: " + std::to_string(entry.OldNumber) + " DELETED!");
  }
  add_block(std::move(deletions));
  lines.insert(lines.end(), {"", "Clearings:", ""});

  const Renumbering numbering(state.conferences);
  std::vector<std::string> clearings;
  for (const Renumbering::Step& step : numbering.steps()) {
    if (!step.entry->Cleared) continue;
    clearings.push_back(" Conference: " + std::to_string(step.new_number) + "  CLEARED!");
    // A cleared conference that also moved gets two lines: with new number 3 and old number 5, the
    // CLEARED line names 3 and the line after it gives both numbers.
    if (step.new_number != step.entry->OldNumber) {
      clearings.push_back(MovedLine(step.new_number, step.entry->OldNumber));
    }
  }
  add_block(std::move(clearings));
  lines.insert(lines.end(), {"", "Changes:", ""});

  std::vector<std::string> changes;
  for (const Renumbering::Step& step : numbering.steps()) {
    // Cleared entries are skipped because the block above has already given their move, so no move
    // is listed twice.
    if (step.entry->Cleared || step.new_number == step.entry->OldNumber) continue;
    changes.push_back(MovedLine(step.new_number, step.entry->OldNumber));
  }
  add_block(std::move(changes));
  return lines;
}

}  // namespace

void WriteActionLog(RunState& state) {
  const std::string log_name = ProgramFileName(state.program_path, "TALVORN.LOG");
  OpenStatusWindow(state.screen, " Status ");
  ShowStatusText(state.screen, "Logging ALL actions!");

  // Every board file has been rewritten by now. A log that cannot be written must not
  // end the run in a failure box: the operator would take the reorganisation for failed
  // and repeat it on the renumbered board.
  bool written = false;
  try {
    std::optional<TextWriter> log = state.files.FileExists(log_name)
                                        ? state.files.AppendText(log_name)
                                        : state.files.CreateText(log_name);
    if (log) {
      for (const std::string& line : ReportLines(state)) log->WriteLine(VisibleControlBytes(line));
      // Closed before success is noted, so that an UnexpectedFailure raised by the close also
      // counts as a log not written.
      log->Close();
      written = true;
    }
  } catch (const UnexpectedFailure&) {
    written = false;
  }
  if (!written) ReportError(state, "Error opening: " + log_name, false);

  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
