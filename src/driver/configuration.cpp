#include "driver/configuration.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "screen/status_window.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace talvorn {
namespace {

constexpr size_t kLineLimit = 255;
constexpr size_t kValueLimit = 67;
constexpr uint8_t kStatusAttr = 0x1F;
constexpr uint8_t kErrorMessageAttr = 0x4E;

enum class ErrorWidth { kNarrow, kWide };

bool IsLeadingJunk(char c) { return static_cast<unsigned char>(c) <= 32; }
// The tab is no separator: "WILDCAT<tab>C:\WC30" is one word.
bool IsSeparator(char c) { return c == ' ' || c == ';'; }

std::string_view StripLeading(std::string_view text) {
  while (!text.empty() && IsLeadingJunk(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = StripLeading(text);
  while (!text.empty() && IsLeadingJunk(text.back())) text.remove_suffix(1);
  return text;
}

// Where word `n` (from 1) of `line` starts; none when the line has fewer words.
std::optional<size_t> WordStart(std::string_view line, int n) {
  size_t position = 0;
  for (int word = 1;; ++word) {
    while (position < line.size() && IsSeparator(line[position])) ++position;
    if (position >= line.size()) return std::nullopt;
    if (word == n) return position;
    while (position < line.size() && !IsSeparator(line[position])) ++position;
  }
}

std::string_view Word(std::string_view line, int n) {
  const std::optional<size_t> start = WordStart(line, n);
  if (!start) return {};
  size_t end = *start;
  while (end < line.size() && !IsSeparator(line[end])) ++end;
  return line.substr(*start, end - *start);
}

std::string FileValue(std::string_view word) {
  std::string value = UpperCaseCp437(word);
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  return value;
}

// The cut comes after the backslash is appended, so a 67-character directory loses it.
std::string DirectoryValue(std::string_view word) {
  std::string value = UpperCaseCp437(word);
  if (!value.empty() && value.back() != '\\' && value.back() != ':') value += '\\';
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  return value;
}

// DRIVE <letter>[:] <host directory>: the host directory keeps its case and may be
// quoted to hold blanks or semicolons. A line that does not fit this form is ignored,
// as any line the program does not understand.
void ApplyDriveLine(RunState& state, std::string_view line) {
  const std::string_view drive = Word(line, 2);
  if (drive.empty() || drive.size() > 2 || (drive.size() == 2 && drive[1] != ':')) return;
  const char letter = drive[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return;

  const std::optional<size_t> start = WordStart(line, 3);
  if (!start) return;
  std::string_view host;
  if (line[*start] == '"') {
    const size_t close = line.find('"', *start + 1);
    host = close == std::string_view::npos ? line.substr(*start + 1)
                                           : line.substr(*start + 1, close - *start - 1);
  } else {
    host = Word(line, 3);
  }
  if (host.empty()) return;
  state.files.drives().Map(letter, std::filesystem::path(std::string(host)));
}

void ApplyLine(RunState& state, std::string_view line) {
  Settings& settings = state.settings;
  const std::string keyword = UpperCaseCp437(Word(line, 1));
  const std::string_view value = Word(line, 2);
  if (keyword == "AREAS") {
    settings.UpdateAreasBbs = true;
  } else if (keyword == "SORT") {
    settings.SortAreas = true;
  } else if (keyword == "LOG") {
    settings.LogActions = true;
  } else if (keyword == "NOMOUSE") {
    settings.NoMouse = true;
  } else if (keyword == "AREASFILE") {
    settings.UseAreasFile = true;
    settings.AreasListFile = FileValue(value);
  } else if (keyword == "WILDCAT") {
    settings.WildCatGiven = true;
    settings.WildCatDir = DirectoryValue(value);
  } else if (keyword == "WILDMAIL") {
    settings.UseWildMail = true;
    settings.WildMailDir = DirectoryValue(value);
  } else if (keyword == "WILDMAIL3") {
    settings.UseWildMail3 = true;
    settings.WildMailDir = DirectoryValue(value);
  } else if (keyword == "GOMAIL") {
    settings.UseGoMail = true;
    settings.GoMailDir = DirectoryValue(value);
  } else if (keyword == "TNET") {
    settings.UseTNet = true;
  } else if (keyword == "TNETFILE") {
    settings.UseTNetFile = true;
    settings.TNetListFile = FileValue(value);
  } else if (keyword == "DRIVE") {
    ApplyDriveLine(state, line);
  }
}

void ResetSwitches(Settings& settings) {
  // LOG is only ever switched on.
  settings.UpdateAreasBbs = false;
  settings.UseAreasFile = false;
  settings.WildCatGiven = false;
  settings.UseWildMail = false;
  settings.UseGoMail = false;
  settings.UseTNet = false;
  settings.UseWildMail3 = false;
  settings.SortAreas = false;
  settings.UseTNetFile = false;
}


// Messages built from paths can be wider than the window; the end (the file name and
// "NOT FOUND!") is the part that tells the operator what is wrong.
std::string FitMessage(std::string_view message, ErrorWidth width) {
  const size_t inner = width == ErrorWidth::kNarrow ? 35 : 45;
  if (message.size() <= inner) return std::string(message);
  return "..." + std::string(message.substr(message.size() - (inner - 3)));
}

class Checker {
 public:
  explicit Checker(RunState& state) : state_(state) {}

  bool failed() const { return failed_; }

  void Fail(ErrorWidth width, std::string_view message) {
    const bool narrow = width == ErrorWidth::kNarrow;
    ShowErrorWindow(state_.screen, narrow ? 22 : 17, narrow ? 58 : 63, FitMessage(message, width),
                    kErrorMessageAttr);
    failed_ = true;
  }

  bool Exists(const std::string& name) const { return state_.files.FileExists(name); }

  // Every file a list file names must exist; each missing one gets its own window.
  void CheckListedFiles(const std::string& list_name) {
    std::optional<TextReader> reader = state_.files.OpenText(list_name);
    if (!reader) ThrowSystemFailure(errno, FailureSite::kOpen, list_name);
    std::string line;
    while (reader->ReadLine(line, kLineLimit)) {
      const std::string_view name = Trim(line);
      if (name.empty() || name.front() == ';') continue;
      if (!Exists(std::string(name))) {
        Fail(ErrorWidth::kWide, UpperCaseCp437(name) + " NOT FOUND!");
      }
    }
    reader->Close();
  }

 private:
  RunState& state_;
  bool failed_ = false;
};

// Every check runs, whatever the earlier ones found.
bool CheckSettings(RunState& state) {
  const Settings& s = state.settings;
  Checker check(state);
  const bool any_mailer = s.UseWildMail || s.UseGoMail || s.UseWildMail3;

  if (!s.WildCatGiven) {
    check.Fail(ErrorWidth::kNarrow, "WildCat! Directory NOT Provided!");
  } else if (!check.Exists(s.WildCatDir + "makewild.dat")) {
    check.Fail(ErrorWidth::kNarrow, "WildCat! Directory INVALID!");
  }
  if ((s.UpdateAreasBbs || s.UseAreasFile) && !any_mailer) {
    check.Fail(ErrorWidth::kNarrow, "Mailer Directory UNKNOWN!");
  }
  if (s.UpdateAreasBbs && s.UseAreasFile) {
    check.Fail(ErrorWidth::kNarrow, "Check your AREAS.BBS options!");
  }
  if (s.UseWildMail || s.UseGoMail) {
    const std::string mailer_file =
        s.UseWildMail ? s.WildMailDir + "wm.cfg" : s.GoMailDir + "gomail.dat";
    if (!check.Exists(mailer_file)) check.Fail(ErrorWidth::kNarrow, "Mailer Directory INVALID!");
  }
  if (s.UpdateAreasBbs && any_mailer) {
    const std::string& mailer_dir = s.UseWildMail || s.UseWildMail3 ? s.WildMailDir : s.GoMailDir;
    if (!check.Exists(mailer_dir + "areas.bbs")) {
      check.Fail(ErrorWidth::kWide, mailer_dir + "AREAS.BBS NOT FOUND!");
    }
  }
  if (s.UseAreasFile) {
    if (!check.Exists(s.AreasListFile)) {
      check.Fail(ErrorWidth::kWide, s.AreasListFile + " NOT FOUND!");
    } else {
      check.CheckListedFiles(s.AreasListFile);
    }
  }
  if (s.UseTNet && s.UseTNetFile) {
    check.Fail(ErrorWidth::kNarrow, "Check your TNET options!");
  }
  if (s.UseTNet && !check.Exists(s.WildCatDir + "tnet.cfg")) {
    check.Fail(ErrorWidth::kWide, s.WildCatDir + "TNET.CFG NOT FOUND!");
  }
  if (s.UseTNetFile) {
    if (!check.Exists(s.TNetListFile)) {
      check.Fail(ErrorWidth::kWide, s.TNetListFile + " NOT FOUND!");
    } else {
      check.CheckListedFiles(s.TNetListFile);
    }
  }
  return !check.failed();
}

}  // namespace


bool ReadConfiguration(RunState& state) {
  Screen& screen = state.screen;
  OpenStatusWindow(screen, " Status ", 10, 14);
  screen.WriteCentered(2, "Reading configuration file.", kStatusAttr);
  screen.Refresh(true);

  const std::string file_name = FileBesideProgram(state.program_path, "TALVORN.CFG");
  std::optional<TextReader> reader = state.files.OpenText(file_name);
  if (!reader) {
    // Nothing else is read or written; the screen stays as it is, with this line.
    screen.WriteLine("Error!!!!!");
    screen.Refresh(true);
    throw ProgramExit{0};
  }

  ResetSwitches(state.settings);
  state.DeletionsAllowed = true;
  std::string line;
  while (reader->ReadLine(line, kLineLimit)) {
    const std::string_view text = StripLeading(line);
    if (text.empty() || text.front() == ';') continue;
    ApplyLine(state, text);
  }
  reader->Close();
  // Names without a drive letter lie on the board from here on; the program's own files
  // stay where the sysop put them.
  state.files.SetBoard(state.settings.WildCatDir, {file_name, FileBesideProgram(state.program_path, "TALVORN.LOG"), state.error_file});

  screen.WriteCentered(2, "Checking configuration file.", kStatusAttr);
  screen.Refresh(true);
  const bool passed = CheckSettings(state);

  // The exploding-open effect stays on for the windows that follow.
  screen.CloseWindow();
  return passed;
}

}  // namespace talvorn
