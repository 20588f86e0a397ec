#pragma once
// Where a run keeps what it replaces or erases: a directory beside each file it moves,
// named for the letter of its journal and marked as that run's own, so that nothing a
// journal says is ever done in a directory some other run or program made.
#include <cstdint>
#include <string>
#include <vector>

#include "model/plan.h"
#include "platform/dos_files.h"

namespace talvorn {

// The directory, beside each file a run replaces or erases, that keeps the run's undo
// data. Two names take turns, so that the last completed run's data stays until the next
// run commits.
std::string ChooseAsideDirectory(DosFiles& files, const std::string& wildcat_dir);

// The aside directories a run of `plan` makes, one beside each directory whose files it
// moves.
std::vector<std::string> AsideDirectoriesOf(const Plan& plan);

// For the journal's own rooms.
namespace journal {

struct JournalRecord;

// A use that may change what lies under a name: the names a run keeps undo data for.
bool ChangesName(FileUse use);
// An aside directory this journal's run made: a directory (no link) holding its marker.
bool IsOwnAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory);
// Makes an aside directory of the run: it must be new, and carries the run's marker.
void MakeAsideDirectory(DosFiles& files, uint64_t run_id, const std::string& directory);
// Removes one of the run's aside directories once it holds nothing but its marker.
void RemoveAsideDirectory(DosFiles& files, const JournalRecord& record, const std::string& directory);
// A committed run's undo data, no longer wanted: the files it put aside (by the names
// its journal gives, in its own directories only) and its journal.
void Discard(DosFiles& files, const JournalRecord& record);

}  // namespace journal
}  // namespace talvorn
