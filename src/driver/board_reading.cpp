/*
 * Loads the board's configuration and conference list into the run state. Each function calls the
 * overload of the same name that takes the files and directory, passing its step errors through
 * ReportingStepErrors. The WildCat! directory must already be set.
 */
#include "driver/board_reading.h"

#include "bbsfiles/bbs_snapshot.h"
#include "conferences/read_conference_list.h"
#include "driver/board_safety.h"
#include "driver/processing.h"

namespace talvorn {
namespace {

void WarnDeletionsOff(Screen& screen) {
  const WindowLayout layout = FramedWindow({17, 8, 63, 15}, 0x4E, 0x4F, " Error! ");
  screen.OpenWindow(layout);
  screen.WriteCentered(2, "Insufficient Disk Space to", 0x4E);
  screen.WriteCentered(3, "allow conference DELETIONS", 0x4E);
  screen.WriteCentered(5, "Press any key to continue..", 0x4F);
  screen.WaitKey();
  screen.CloseWindow();
}

}  // namespace

void ReadBbsConfiguration(RunState& state) {
  BbsSnapshot snapshot =
      ReportingStepErrors(state, [&] { return ReadBbsConfiguration(state.files, state.settings.WildCatDir); });
  state.MakewildRecord = std::move(snapshot.makewild_record);
  state.NodeInfoRecord = std::move(snapshot.node_info_record);
  state.OldConferenceCount = snapshot.conference_count;
  // Starts equal to the old count; the editor uses it to limit how many entries it shows.
  state.NewConferenceCount = snapshot.conference_count;
  if (snapshot.room_for_deletions) return;
  // Only ever switched off here; ReadConfiguration switches it on, so it has to run first.
  state.DeletionsAllowed = false;
  WarnDeletionsOff(state.screen);
}

void ReadConferenceList(RunState& state) {
  state.conferences = ReportingStepErrors(
      state, [&] { return ReadConferenceList(state.files, state.screen, state.settings.WildCatDir); });
  RecordReadStamps(state);
}

}  // namespace talvorn
