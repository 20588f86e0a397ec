#pragma once
// A run before it happens, read off its plan: what becomes of each conference and of
// each file. The editor shows it (F2), --apply prints it, and the summary after a run
// names the same files. Only reads.
#include <string>
#include <vector>

#include <optional>

#include "model/plan.h"
#include "platform/dos_files.h"
#include "run/run_problem.h"

namespace talvorn {

// What the run does to one file, or to the message files of one directory.
struct FilePreview {
  std::string name;   // as the run's reports name it
  std::string what;   // "replaced, the old file kept as C:\WC30\CONFDESC.BKZ", ...
  std::string counts; // what changes inside: "12 lines renumbered, 2 dropped"; may be empty
  // What the run does with something out of the ordinary in it ("a 37-byte partial
  // record at the end is left as it is"), said whether or not it is counted.
  std::vector<std::string> notes;
  // Every name the run changes, creates or removes for it: the file, its backup, the
  // message files renamed (old and new names) and erased. Empty for a file only read.
  std::vector<std::string> changed_names;
  bool changes = false;  // the run changes something of it, named or not
  bool changed() const { return changes; }
};

struct RunPreview {
  std::vector<std::string> conference_lines;
  // What the board's files say that changes the run as a whole, each with why: the
  // conferences that drop out for want of a CONFDESC.DAT record.
  std::vector<std::string> notes;
  std::vector<FilePreview> files;
  // Files the run leaves alone because TALVORN.CFG does not ask for them, each with why
  // ("TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG"), and those it would update
  // but does not find.
  std::vector<std::string> left_alone;
  std::vector<std::string> not_present;
  // What a step met reading its files through, which stops the run before any change:
  // then nothing else is filled in.
  std::optional<RunProblem> stopped;
};

// Without `counts`, only what happens to each file: no file is read through, and the
// message files are counted, not named (thousands of names the closing summary does not
// show). What a step meets reading a file through for the counts is not thrown: it is
// `stopped`.
RunPreview PreviewRun(const Plan& plan, DosFiles& files, bool counts = true);

// The preview as text, one line each: the conferences and the notes, then the files,
// then those left alone; or why the run would stop.
std::vector<std::string> PreviewLines(const RunPreview& preview);

}  // namespace talvorn
