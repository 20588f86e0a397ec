#pragma once
// What a processing step is to whoever runs it: a name, the files it will touch for a
// plan, and the work itself. A step reports through the Progress it is handed and stops
// by returning a StepStop; it never draws an error window or ends the program itself, so
// the same step can run under the status windows, a test's recorder, or nothing at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.h"
#include "model/step_stop.h"
#include "platform/dos_files.h"

namespace talvorn {

class Progress {
 public:
  virtual ~Progress() = default;
  // A step begins, under `title` (its status window's title).
  virtual void StartStep(std::string_view title) = 0;
  // The item being worked on, as two lines (the status window's rows 2 and 4).
  virtual void ShowItem(std::string_view line1, std::string_view line2) = 0;
  // One line on what the step is doing (the status window's row 3).
  virtual void ShowText(std::string_view text) = 0;
  // A problem that does not stop the run; it is kept in the error file.
  virtual void ReportProblem(std::string_view message) = 0;
  // The step is done.
  virtual void EndStep() = 0;
};

// Shows nothing and keeps nothing.
class SilentProgress : public Progress {
 public:
  void StartStep(std::string_view) override {}
  void ShowItem(std::string_view, std::string_view) override {}
  void ShowText(std::string_view) override {}
  void ReportProblem(std::string_view) override {}
  void EndStep() override {}
};

// "1 line" or "2 lines": counts as the preview says them.
inline std::string CountOf(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// What a run of a step changes inside one of its files, as the preview says it.
struct ChangeCounts {
  std::string text;        // "12 lines renumbered, 2 dropped"; empty when it cannot be told
  bool unchanged = false;  // the step writes the same bytes again
};

class ProcessingStep {
 public:
  virtual ~ProcessingStep() = default;
  // The step's name, as the journal and reports carry it ("RewriteConfDesc").
  virtual const char* Name() const = 0;
  // Adds to plan.files every name the step will use for `plan`, in the order it uses
  // them. Only reads (the sources of rewritten files are measured). A stop refuses the
  // plan before anything changes.
  virtual MaybeStop ListFiles(Plan& plan, DosFiles& files) const = 0;
  // Does the work. Every name it touches is one its ListFiles gave.
  virtual MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const = 0;
  // False for a step that only reports on a run (the log): the run is complete, and
  // committed, before it.
  virtual bool ChangesBoard() const { return true; }
  // False when the plan gives the step nothing to do, so that it is passed over.
  virtual bool HasWork(const Plan&) const { return true; }
  // For the preview: what the step would change inside `file_name`, one of the files it
  // rewrites for `plan`. Only reads; a file that cannot be read is told by nothing.
  virtual ChangeCounts CountChanges(const Plan&, DosFiles&, std::string_view /*file_name*/) const { return {}; }
  // For a step that rewrites the files a list names (AREASFILE, TNETFILE): that list, as
  // a refusal names it.
  virtual std::string_view ListOfFiles(const Settings&) const { return {}; }
};

}  // namespace talvorn
