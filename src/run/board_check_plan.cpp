/*
 * Makes the plan of a would-be run and asks it for leftover files and problems, changing nothing
 * on the board. Configuration and conference list are read first, the list is then turned by one
 * place, and the plan is made from both. A reading that stops or throws, or a refused plan, ends
 * the check early with that one problem and `planned` still false.
 */
#include "run/board_check_plan.h"

#include <memory>
#include <set>
#include <utility>

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/message_files.h"
#include "bbsfiles/read_conference_list.h"
#include "run/plan_check.h"
#include "run/run_plan.h"
#include "model/processing_step.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace talvorn {
namespace {

// The first conference after the last: every conference takes another number.
void MoveFirstToEnd(ConferenceList& conferences) {
  if (conferences.size() < 2) return;
  // The conferences A, B, C at 0, 1, 2 become B, C, A. The entry is moved out first because erase
  // destroys the front element.
  ConferenceEntry first = std::move(conferences.front());
  conferences.erase(conferences.begin());
  conferences.push_back(std::move(first));
}

}  // namespace

BoardPlanCheck CheckBoardPlan(DosFiles& files, const Settings& settings, const OwnFiles& own,
                              const BoardStarts& read) {
  BoardPlanCheck check;
  BbsSnapshot snapshot;
  ConferenceList conferences;
  // What stops a run's reading stops the run: said, never passed over (CONFDESC.DAT
  // that reads but will not open for writing, say).
  try {
    StopOr<BbsSnapshot> board = ReadBbsConfiguration(files, settings.WildCatDir, read);
    if (board.stopped()) {
      check.problems.push_back({board.stop().message, {}});
      return check;
    }
    snapshot = std::move(*board);
    StopOr<ConferenceList> list =
        ReadConferenceList(files, settings.WildCatDir, read.confdesc ? &*read.confdesc : nullptr);
    if (list.stopped()) {
      check.problems.push_back({list.stop().message, {}});
      return check;
    }
    conferences = std::move(*list);
  } catch (const UnexpectedFailure& failure) {
    check.problems.push_back({failure.what(), {}});
    return check;
  }
  MoveFirstToEnd(conferences);
  DosFiles::Hold hold(files);
  PlanMade made =
      MakePlan({conferences, settings, snapshot.conference_count, snapshot.makewild_record, own.log, Today()}, files);
  if (made.refused) {
    check.problems.push_back(std::move(*made.refused));
    return check;
  }
  const std::unique_ptr<const Plan> plan = std::move(made.plan);
  check.planned = true;

  // Both searches below share these upper-cased names, so a file that turns up in each is reported
  // once.
  std::set<std::string> seen;
  for (const PlannedFile* file : plan->Leftovers()) {
    if (seen.insert(UpperCaseCp437(file->name)).second) check.leftovers.emplace_back(file->ReportedName());
  }
  std::set<std::string> directories;
  for (const ConferenceEntry& entry : conferences) {
    if (!entry.MessagePath.empty()) directories.insert(entry.MessagePath);
  }
  for (const std::string& directory : directories) {
    // The numbers are those of the list's places: two directories and three conferences make six
    // calls.
    for (uint32_t number = 0; number < conferences.size(); ++number) {
      for (const MovedMessageFile& moved : MovedMessageFiles(directory, number, number)) {
        if (files.IsPlainFile(moved.temporary) && seen.insert(UpperCaseCp437(moved.temporary)).second) {
          check.leftovers.push_back(moved.temporary);
        }
      }
    }
  }

  // This assignment loses nothing: each earlier path that added a problem has already returned.
  check.problems = FindPlanProblems(files, *plan, own.Names(),
                                    [&](const std::filesystem::path& directory) {
                                      return files.HostDirectoryWritable(directory);
                                    });
  return check;
}

}  // namespace talvorn
