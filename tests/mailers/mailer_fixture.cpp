/*
 * Builds a throwaway board on disk with fixed settings and a fixed date, and records what a step
 * does to its files. A test puts sources in place with Write, runs a step, then compares contents,
 * file names and renames. The recorder points at the same front end the step draws on, which ties
 * each rename to the title and text shown at that moment.
 */
#include "mailer_fixture.h"

#include <algorithm>

namespace talvorn::testing {

ConferenceList MakeConferences(const std::vector<Conf>& conferences) {
  ConferenceList list;
  for (const Conf& conf : conferences) {
    ConferenceEntry entry;
    entry.Name = "Conference " + std::to_string(conf.old_number);
    entry.MessagePath = "C:\\WC30\\MSGS\\";
    entry.OldNumber = conf.old_number;
    entry.Deleted = conf.deleted;
    entry.Cleared = conf.cleared;
    list.push_back(entry);
  }
  return list;
}

ConferenceList StandardConferences() {
  return MakeConferences({{0}, {1}, {2}, {12}, {3, true}, {4, false, true}, {5}, {6}, {7}, {8},
                          {9}, {10}, {11}, {13}, {14}, {15}});
}

ConferenceList MovedTo(uint16_t old_number, uint16_t new_number, uint16_t count) {
  std::vector<Conf> conferences;
  for (uint16_t n = 0; n < count; ++n) {
    if (n != old_number) conferences.push_back({n});
  }
  // With old_number left out above, the insertion index is its final place: MovedTo(12, 3) gives
  // 0, 1, 2, 12, 3 and so on. new_number must not exceed the size of the shortened list, or the
  // iterator runs past the end.
  conferences.insert(conferences.begin() + new_number, Conf{old_number});
  return MakeConferences(conferences);
}

void RecordingFiles::Rename(std::string_view from, std::string_view to) {
  // The record is stored before the base call, so a rename that fails there is still listed.
  // Without a front end, title and text stay empty.
  RenameRecord record{std::string(from), std::string(to), {}, {}};
  if (front != nullptr) {
    record.step_title = front->step_title;
    record.status_text = front->status_text;
  }
  renames.push_back(record);
  DosFiles::Rename(from, to);
}

void ExpectShownWhenRenamed(const RenameRecord& rename, const std::string& title, const std::string& text) {
  EXPECT_EQ(rename.step_title, title) << rename.from;
  EXPECT_EQ(rename.status_text, text) << rename.from;
}

MailerBoard::MailerBoard() : run(files) {
  files.front = &front;
  files.drives().Map('C', temp.path());
  for (const char* dir : {"WC30", "WILDMAIL", "GOMAIL"}) std::filesystem::create_directories(Host(dir));
  run.today = [] { return DosDate{2026, 12, 16}; };
  run.error_file = Host("talvorn.err").string();
  run.program_path = Host("TALVORN/talvorn");
  Settings& settings = run.settings;
  settings.WildCatGiven = true;
  settings.WildCatDir = "C:\\WC30\\";
  settings.WildMailDir = "C:\\WILDMAIL\\";
  settings.GoMailDir = "C:\\GOMAIL\\";
  run.conferences = StandardConferences();
}

void MailerBoard::Write(const std::string& relative, const std::string& text) const {
  std::filesystem::create_directories(Host(relative).parent_path());
  WriteText(Host(relative), text);
}

std::vector<std::string> MailerBoard::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    // Directories are skipped, so those made in the constructor do not show. The iterator's order
    // is unspecified, hence the sort below.
    if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(temp.path()).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> MailerBoard::StatusTexts() const {
  // Each rewrite renames twice: the source to the backup, the temporary to the source.
  std::vector<std::string> texts;
  for (size_t i = 0; i < files.renames.size(); i += 2) texts.push_back(files.renames[i].status_text);
  return texts;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace talvorn::testing
