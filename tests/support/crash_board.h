#pragma once
// The board the crash tests cut a run short on, whether the run is killed in-process
// (the list's) or in a program of its own (the engine's): small enough to be made anew
// for every interruption point, with message files and two leftovers of an earlier run.
#include <filesystem>
#include <string>

#include "sample_board.h"
#include "support/test_files.h"

namespace talvorn::testing {

inline sample::BoardDescription CrashBoard() {
  sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 6;
  layout.message_dirs = 2;
  layout.message_files = true;
  layout.seed = 5;
  return layout;
}

// Files an earlier run left at names this run uses: taken aside with the run's undo
// data, and back under their names whenever the board is put back.
inline void PlantLeftovers(const sample::SampleBoard& board) {
  WriteText(board.HostPath("C:\\WC30\\CONFDESC.$$$"), "left over");
  WriteText(board.HostPath("C:\\WC30\\MSGS1\\MSG001.$AT"), "left over too");
}

// Whether a journal in the Wildcat! directory `wildcat` holds its commit line.
inline bool Committed(const std::filesystem::path& wildcat) {
  for (const char* name : {"TALVORN.JNA", "TALVORN.JNB"}) {
    if (std::filesystem::exists(wildcat / name) && ReadText(wildcat / name).find("\ncommitted ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace talvorn::testing
