/*
 * Loads what the editor needs from the board into the run state. ReadBbsConfiguration has to come
 * before ReadConferenceList, because the stamps taken at the end of the latter find ALLUSERS.DAT
 * through the MAKEWILD.DAT record stored by the former.
 */
#include "app/board_reading.h"

#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/read_conference_list.h"
#include "screen/status_window.h"
#include "app/board_safety.h"
#include "app/processing.h"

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
  // Both counts start equal.
  state.NewConferenceCount = snapshot.conference_count;
  // With room enough, DeletionsAllowed keeps the value it had; this function only ever turns it
  // off.
  if (snapshot.room_for_deletions) return;
  state.DeletionsAllowed = false;
  WarnDeletionsOff(state.screen);
}

void ReadConferenceList(RunState& state) {
  // A report that stops the run leaves the window open, as the reading left it.
  OpenStatusWindow(state.screen, " Reading Data ", 10, 14);
  state.screen.WriteCentered(2, "Accessing conference definitions.", 0x1F);
  state.screen.Refresh();
  state.conferences =
      ReportingStepErrors(state, [&] { return ReadConferenceList(state.files, state.settings.WildCatDir); });
  CloseStatusWindow(state.screen);
  // Taken once the list has been read, for CheckUnchangedSinceRead to compare with before the
  // first change.
  RecordReadStamps(state);
}

}  // namespace talvorn
