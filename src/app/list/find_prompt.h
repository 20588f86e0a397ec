#pragma once
// The editor's find prompt: a conference looked for by a part of its name.
#include <optional>
#include <string>

#include "model/editor_model.h"
#include "screen/screen.h"

namespace talvorn {

// Keeps the last text between two finds.
class FindPrompt {
 public:
  // The item found after the highlight, none when the prompt was closed without one.
  // `again` looks for the last text first and opens the prompt only when it is not
  // found. The prompt opens with the last text selected, so that typing starts a new one.
  std::optional<int> Find(Screen& screen, const EditorModel& model, bool again);

 private:
  std::string text_;
};

}  // namespace talvorn
