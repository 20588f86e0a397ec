/*
 * Puts a yes/no question on the screen and loops on keys until one decides, so that every way out
 * of the loop yields an answer.
 */
#include "screen/prompt.h"

#include <string>

namespace talvorn {

bool AskYesNo(Screen& screen, int column, int row, std::string_view prompt, uint8_t attr,
              bool default_answer) {
  std::string text(prompt);
  text += " [";
  text += default_answer ? 'Y' : 'N';
  text += "] ";
  screen.WriteAt(column, row, text, attr);
  screen.GotoXY(column + static_cast<int>(text.size()), row);
  // A key typed before the question was visible must not answer it.
  screen.DiscardTypedAhead();
  for (;;) {
    const std::optional<KeyWord> key = screen.ReadKey();
    if (!key || *key == kKeyEnter) return default_answer;
    if (*key == 'Y' || *key == 'y') return true;
    if (*key == 'N' || *key == 'n') return false;
  }
}

}  // namespace talvorn
