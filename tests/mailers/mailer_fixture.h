#pragma once
// A small board for the mail and network updaters: drive C: in a temporary directory
// with the WildCat!, WildMail and GoMail directories, a conference list built in the
// test, the engine's run pointed there, and files that remember every rename with what
// the step showed at that moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/conference_list.h"
#include "model/processing_step.h"
#include "platform/dos_files.h"
#include "run/board_run.h"
#include "support/engine_run.h"
#include "support/test_files.h"

namespace talvorn::testing {

// One entry of a test list, in list order.
struct Conf {
  uint16_t old_number = 0;
  bool deleted = false;
  bool cleared = false;
};
ConferenceList MakeConferences(const std::vector<Conf>& conferences);

// The list most tests use. New numbers: 0, 1, 2 keep theirs; 12 becomes 3; 3 is
// deleted; 4 is cleared (keeps its place); 5 to 11 keep theirs; 13 to 15 become 12 to 14.
ConferenceList StandardConferences();

// Conferences 0 to count - 1 in order, except that `old_number` is placed so that its
// new number is `new_number`.
ConferenceList MovedTo(uint16_t old_number, uint16_t new_number, uint16_t count = 20);

struct RenameRecord {
  std::string from;
  std::string to;
  std::string step_title;   // the open step's title at that moment
  std::string status_text;  // the line it showed on its own then
};

// The rename happened under the step `title` while it showed `text`.
void ExpectShownWhenRenamed(const RenameRecord& rename, const std::string& title, const std::string& text);

class RecordingFiles : public DosFiles {
 public:
  void Rename(std::string_view from, std::string_view to) override;
  const RecordingFrontEnd* front = nullptr;
  std::vector<RenameRecord> renames;
};

struct MailerBoard {
  MailerBoard();
  bool RunStep(const ProcessingStep& step) { return testing::RunStep(run, front, step); }

  std::filesystem::path Host(const std::string& relative) const { return temp.path() / relative; }
  void Write(const std::string& relative, const std::string& text) const;
  std::string Read(const std::string& relative) const { return ReadText(Host(relative)); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
  // Every file under the board, relative, sorted.
  std::vector<std::string> Files() const;
  // The status texts shown while each file was put in place (one per rewrite).
  std::vector<std::string> StatusTexts() const;

  TempDir temp;
  RecordingFiles files;
  BoardRun run;
  RecordingFrontEnd front;
};

// Lines, each followed by CR LF.
std::string Crlf(const std::vector<std::string>& lines);

}  // namespace talvorn::testing
