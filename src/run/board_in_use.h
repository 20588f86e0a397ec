#pragma once
// Whether the board is in use: a node still up holds one of its files open, or a lock
// on one, and any rename the run made would leave that node writing to a file the board
// no longer reads. Looked for in every directory a run touches (any file there counts),
// before anything changes: before the list opens, at F10, before --apply processes, and
// before an undo or a start's put-back acts.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/conference_list.h"
#include "model/plan.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "run/run_problem.h"

namespace talvorn {

// What the sysop is told to do.
inline constexpr const char* kTakeTheNodeDown = "take the node down, then start Talvorn again";

struct BoardUse {
  struct HeldFile {
    std::string dos_name;
    bool open = false;
    bool locked = false;
  };
  struct Holder {
    long process = 0;  // 0: a lock the system names no process for
    std::string command;
    std::vector<HeldFile> files;
  };
  std::vector<Holder> holders;
  // Said once to the sysop when some processes could not be looked at (another user's):
  // a node among them would not be seen. Empty when every process was looked at.
  std::string unseen;
  bool in_use() const { return !holders.empty(); }
};

// The directories a run of `plan` touches.
BoardUse LookForBoardUse(const DosFiles& files, const Plan& plan);
// Before there is a plan: the directories known then, as DOS directories.
BoardUse LookForBoardUse(const DosFiles& files, const std::vector<std::string>& dos_directories);

// The directories known before a plan: the Wildcat directory, then, as far as the board
// has been read, the directories of ALLUSERS.DAT and NODEINFO.DAT that MAKEWILD.DAT
// names (`makewild_record` empty when not read), every conference's message directory,
// the mail program's directory and those of the AREASFILE and TNETFILE lists.
std::vector<std::string> KnownBoardDirectories(const Settings& settings, std::span<const uint8_t> makewild_record,
                                               const ConferenceList& conferences);
// The same before anything of the board is read, when nothing may be taken for whole
// (an interrupted run, an undo): the Wildcat directory, and those of ALLUSERS.DAT and
// NODEINFO.DAT when MAKEWILD.DAT reads.
std::vector<std::string> DirectoriesBeforeReading(DosFiles& files, const Settings& settings);
// The directories of some DOS names, each once, in the order first named.
std::vector<std::string> DirectoriesOf(std::span<const std::string> dos_names);

// One line per process: "dosbox (process 4242) holds C:\WC30\ALLUSERS.DAT open and
// locked".
std::vector<std::string> HolderLines(const BoardUse& use);
// The report that refuses the run: the first process in the message, every one in the
// notes when there are more.
RunProblem BoardInUseProblem(const BoardUse& use);

}  // namespace talvorn
