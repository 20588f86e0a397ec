#pragma once
// The conference list editor: the list window over the main screen, driving the
// editor's rules (model/editor_model.h) from keys and the mouse.
#include <functional>
#include <string>
#include <vector>

#include "model/conference_list.h"
#include "screen/pick_list.h"
#include "screen/screen.h"

namespace talvorn {

// What the editor works on and with.
struct EditorSession {
  Screen& screen;
  ConferenceList& conferences;
  TagList& tag_list;
  int item_count = 0;  // the items the list shows (the board's conference count)
  bool deletions_allowed = true;
  const PickKeys& keys;  // the program's key table
  // Writes the screen frame's free-memory figure, which the list is opened below.
  std::function<void()> write_memory_figure;
  // Mouse reporting while the list is open.
  bool mouse = false;
  // F2: the lines that say what processing the list as it stands would do.
  std::function<std::vector<std::string>()> preview;
};

struct EditorResult {
  bool process = true;        // false: quit
  bool changes_made = false;  // something was done that may lead to rewriting
};

EditorResult EditConferences(const EditorSession& session);

}  // namespace talvorn
