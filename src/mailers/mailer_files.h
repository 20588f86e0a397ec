#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"
#include "model/numbering.h"
#include "model/processing_step.h"

namespace talvorn {

// UpdateMailerFiles: AREAS.BBS or the files of the area list, then WM.CFG and
// GOMAIL.DAT, in one status window.
const ProcessingStep& MailerFilesStep();

// Rewrites one file in AREAS.BBS format: the header line as read, every later line
// trimmed, conference lines renumbered or dropped, and sorted by their new numbers when
// SORT is set. Runs inside the step's status window.
MaybeStop RewriteAreaFile(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names);

// The renumbered lines of one file in ascending order of their new numbers; lines with
// equal numbers stay in the order they arrived.
template <typename Line = std::string>
class SortedLines {
 public:
  void InsertSorted(uint16_t key, Line line) { lines_.emplace(key, std::move(line)); }
  bool empty() const { return lines_.empty(); }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [key, line] : lines_) visit(line);
  }

 private:
  // A multimap inserts a key equal to existing ones after them.
  std::multimap<uint16_t, Line> lines_;
};

// A renumbered area line waiting for its place: its text, or where a line too long to
// hold lies in the source and how it changes.
struct SortedAreaLine {
  TextLine line;
  LineEdit edit;
};

}  // namespace talvorn
