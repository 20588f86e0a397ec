/*
 * Turns the preview made before a run into the lines shown after it, and looks on the disk for the
 * undo data the run left. RunSummaryLines reads nothing but its argument, while UndoLines asks for
 * names and sizes as they are now, so it gives the right figures only once the run is over. Both
 * return lines and print nothing.
 */
#include "run/run_summary.h"

#include <cstdio>
#include <iterator>

#include "model/own_file_names.h"

namespace talvorn {
namespace {

constexpr const char* kUpdated = "  updated      ";
constexpr const char* kSkipped = "  left alone   ";
constexpr const char* kNotPresent = "  not present  ";

// Sizes as a sysop reads them from `du -h`: a figure and a unit.
std::string RoomText(uint64_t bytes) {
  // Counts below 10240 stay exact; from there on one decimal is enough: 1572864 is divided twice
  // and gives "1.5 MiB".
  if (bytes < 10 * 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double size = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Stops at the last unit, so the index stays inside the array and a larger size only gets a
  // larger TiB figure.
  while (size >= 1024 && unit + 1 < std::size(units)) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
  return text;
}

}  // namespace

std::vector<std::string> RunSummaryLines(const RunPreview& preview) {
  std::vector<std::string> lines = preview.notes;
  lines.push_back("What the run did to each file:");
  for (const FilePreview& file : preview.files) {
    if (!file.changed()) continue;
    if (file.what == "message files") {
      lines.push_back(kUpdated + std::string("message files in ") + file.name + " (" + file.counts + ")");
      continue;
    }
    // `what` is shown for replacements only. With "replaced" and the notes a and b the line ends
    // in "(replaced; a; b)"; with no words at all the brackets go too.
    std::string words = file.what.starts_with("replaced") ? file.what : "";
    for (const std::string& note : file.notes) words += (words.empty() ? "" : "; ") + note;
    lines.push_back(kUpdated + file.name + (words.empty() ? "" : " (" + words + ")"));
  }
  for (const std::string& line : preview.left_alone) lines.push_back(kSkipped + line);
  for (const std::string& name : preview.not_present) lines.push_back(kNotPresent + name);
  return lines;
}

std::string UndoCommandLine(const std::string& command) { return "  " + command + " --undo"; }

std::vector<std::string> UndoLines(const Plan& plan, DosFiles& files, const std::string& command) {
  const std::string journal_end = JournalName(LetterOf(plan.aside_directory));
  std::vector<std::string> places;
  uint64_t bytes = 0;
  // The plan counted the room of the run's undo data where it would be made.
  for (const Plan::ExtraRoom& room : plan.extra_room) {
    const std::string& name = room.reported;
    if (name.ends_with(plan.aside_directory)) {
      // Room planned for but not used: without the directory there is neither a size nor a line.
      if (!files.DirectoryExists(name)) continue;
      for (const std::string& entry : files.ListNames(name)) bytes += files.RegularFileSize(name + "\\" + entry);
      places.push_back(name);
    } else if (name.ends_with(journal_end) && files.FileExists(name)) {
      bytes += files.RegularFileSize(name);
      // The journal goes first wherever the plan lists it, to match the order of the sentence
      // above the places.
      places.insert(places.begin(), name);
    }
  }
  if (places.empty()) return {};
  std::vector<std::string> lines = {
      "",
      "To undo this run (every file back as it was before it, until the next run):",
      UndoCommandLine(command),
      "Its undo data takes " + RoomText(bytes) +
          ": the journal, and a directory beside the files it replaced or erased:"};
  for (const std::string& place : places) lines.push_back("  " + place);
  return lines;
}

}  // namespace talvorn
