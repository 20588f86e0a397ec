#include "driver/board_leftovers.h"

#include <set>
#include <sstream>

#include "bbsfiles/leftover_files.h"
#include "bbsfiles/message_files.h"
#include "driver/batch_run.h"
#include "driver/board_reading.h"
#include "driver/configuration.h"
#include "driver/edit_script.h"
#include "driver/processing.h"
#include "platform/failure.h"

namespace talvorn {

std::vector<std::string> PlannedLeftovers(const OwnFiles& own, DosFiles& files) {
  NoTerminalConsole console;
  Screen screen(console);
  RunState state(screen, files);
  // The configuration the check read, by its name (TALVORN.LOG beside it is not written).
  state.configuration = own.configuration;
  state.error_file.clear();
  std::ostringstream quiet;
  state.plain_output = &quiet;
  std::vector<std::string> names;
  try {
    if (!ReadConfiguration(state)) return names;
    ReadBbsConfiguration(state);
    ReadConferenceList(state);
    // The first conference after the last: every conference takes another number.
    std::istringstream edits("move 0 before end\n");
    const EditScript script = ParseEditScript(edits);
    ApplyEditScript(script, state.conferences, state.tag_list, state.NewConferenceCount, state.DeletionsAllowed);
    DosFiles::Hold hold(files);
    const std::unique_ptr<Plan> plan = MakePlanOrThrow(state);
    std::set<std::string> seen;
    for (const PlannedFile* file : plan->FilesOf(kLeftoverStepName)) {
      if (seen.insert(UpperCaseCp437(file->name)).second) names.emplace_back(file->ReportedName());
    }
    // A message file's temporary name depends on the number it is given: every number
    // in every message directory is one some run may use.
    std::set<std::string> directories;
    for (const ConferenceEntry& entry : state.conferences) {
      if (!entry.MessagePath.empty()) directories.insert(entry.MessagePath);
    }
    for (const std::string& directory : directories) {
      for (uint32_t number = 0; number < state.conferences.size(); ++number) {
        for (const MovedMessageFile& moved : MovedMessageFiles(directory, number, number)) {
          if (files.IsPlainFile(moved.temporary) && seen.insert(UpperCaseCp437(moved.temporary)).second) {
            names.push_back(moved.temporary);
          }
        }
      }
    }
  } catch (const ProgramExit&) {
  } catch (const StepError&) {
  } catch (const UnexpectedFailure&) {
  }
  return names;
}

}  // namespace talvorn
