/*
 * Builds the small board the updater tests run against and checks what a step leaves on its screen
 * and disk. A test fills in settings and files, runs a step, then reads the results back through
 * the same board. Each rename first stores the current screen and status text, so the status
 * window can still be examined after the step has closed it. Conference lists are built from old
 * numbers in list order, because an entry's place decides its new number.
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

// Putting 12 ahead moves the entries after it up by one and the deleted 3 moves them back, so 4 to
// 11 stand still; 13 has twelve counted entries before it and becomes 12.
ConferenceList StandardConferences() {
  return MakeConferences({{0}, {1}, {2}, {12}, {3, true}, {4, false, true}, {5}, {6}, {7}, {8},
                          {9}, {10}, {11}, {13}, {14}, {15}});
}

ConferenceList MovedTo(uint16_t old_number, uint16_t new_number, uint16_t count) {
  std::vector<Conf> conferences;
  for (uint16_t n = 0; n < count; ++n) {
    if (n != old_number) conferences.push_back({n});
  }
  // `new_number` is an index into the list without `old_number`, so it may be at most that list's
  // size: MovedTo(2, 0, 4) gives 2, 0, 1, 3.
  conferences.insert(conferences.begin() + new_number, Conf{old_number});
  return MakeConferences(conferences);
}

void RecordingFiles::Rename(std::string_view from, std::string_view to) {
  std::string status;
  VideoBuffer shown;
  if (screen != nullptr) {
    shown = screen->buffer();
    // Row 3 of the status window (rows 9 to 15, columns 22 to 58, frame included).
    status = screen->buffer().RowText(12).substr(22, 35);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text goes and
    // the next erase works on an empty string.
    status.erase(status.find_last_not_of(' ') + 1);
    status.erase(0, status.find_first_not_of(' '));
  }
  renames.push_back({std::string(from), std::string(to), status, shown});
  DosFiles::Rename(from, to);
}

void ExpectStatusWindow(const VideoBuffer& screen, const std::string& title, const std::string& text) {
  constexpr int kLeft = 22, kRight = 58, kTop = 9, kBottom = 15;
  EXPECT_EQ(screen.At(kLeft, kTop).ch, 0xD5);
  EXPECT_EQ(screen.At(kRight, kTop).ch, 0xB8);
  EXPECT_EQ(screen.At(kLeft, kBottom).ch, 0xD4);
  EXPECT_EQ(screen.At(kRight, kBottom).ch, 0xBE);
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(screen.At(kLeft, row).ch, 0xB3);
    EXPECT_EQ(screen.At(kLeft, row).attr, 0x1F);
    EXPECT_EQ(screen.At(kRight, row).attr, 0x1F);
  }
  constexpr int kInner = kRight - kLeft - 1;
  const int title_column = kLeft + 1 + kInner / 2 - static_cast<int>(title.size()) / 2;
  // Columns count from 1 and string positions from 0, hence the - 1.
  EXPECT_EQ(screen.RowText(kTop).substr(static_cast<size_t>(title_column - 1), title.size()), title);
  EXPECT_EQ(screen.RowAttrs(kTop).substr(static_cast<size_t>(title_column - 1), title.size()),
            std::string(title.size(), '\x2F'));
  // Halves are rounded down: the 17 characters of "Updating TNET.CFG" start at column 22 + 1 + 17
  // - 8 = 32, which leaves 9 blanks on either side within the 35 inner columns.
  const int text_column = kLeft + 1 + kInner / 2 - static_cast<int>(text.size()) / 2;
  const std::string row3 = screen.RowText(kTop + 3);
  EXPECT_EQ(row3.substr(kLeft, kInner),
            std::string(static_cast<size_t>(text_column - kLeft - 1), ' ') + text +
                std::string(static_cast<size_t>(kRight - text_column) - text.size(), ' '));
  EXPECT_EQ(screen.RowAttrs(kTop + 3).substr(kLeft, kInner), std::string(kInner, '\x1F'));
}

MailerBoard::MailerBoard(std::vector<KeyWord> keys)
    : console(std::move(keys)), screen(console), state(screen, files) {
  // Must be set before a step runs; while it is null, renames are recorded without status text or
  // screen.
  files.screen = &screen;
  files.drives().Map('C', temp.path());
  for (const char* dir : {"WC30", "WILDMAIL", "GOMAIL"}) std::filesystem::create_directories(Host(dir));
  state.run.today = [] { return DosDate{2026, 12, 16}; };
  state.run.error_file = Host("talvorn.err").string();
  state.run.program_path = Host("TALVORN/talvorn");
  Settings& settings = state.run.settings;
  settings.WildCatGiven = true;
  settings.WildCatDir = "C:\\WC30\\";
  settings.WildMailDir = "C:\\WILDMAIL\\";
  settings.GoMailDir = "C:\\GOMAIL\\";
  state.run.conferences = StandardConferences();
}

void MailerBoard::Write(const std::string& relative, const std::string& text) const {
  std::filesystem::create_directories(Host(relative).parent_path());
  WriteText(Host(relative), text);
}

std::vector<std::string> MailerBoard::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(temp.path()).string());
  }
  // Directory iteration has no set order, and the tests compare the whole list.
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
