#include "run/configuration.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mailers/rewrite_files.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace talvorn {
namespace {

constexpr size_t kLineLimit = 255;
constexpr size_t kValueLimit = 67;

bool IsLeadingJunk(char c) { return static_cast<unsigned char>(c) <= 32; }
// A tab between words is as good as a blank: editors put them there.
bool IsSeparator(char c) { return c == ' ' || c == ';' || c == '\t'; }

std::string_view StripLeading(std::string_view text) {
  while (!text.empty() && IsLeadingJunk(text.front())) text.remove_prefix(1);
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

// The keyword ends at a separator or at "=", so "WILDCAT=C:\WC30" and "WILDCAT = C:\WC30"
// read as "WILDCAT C:\WC30"; `rest` starts after it and the "=" that may follow it.
struct KeywordAndRest {
  std::string_view keyword;
  std::string_view rest;
};

KeywordAndRest SplitKeyword(std::string_view line) {
  size_t end = 0;
  while (end < line.size() && !IsSeparator(line[end]) && line[end] != '=') ++end;
  size_t rest = end;
  while (rest < line.size() && IsSeparator(line[rest])) ++rest;
  if (rest < line.size() && line[rest] == '=') ++rest;
  return {line.substr(0, end), line.substr(rest)};
}

struct LineProblem {
  std::string message;
  std::string_view meant;
  bool stops = false;
};

constexpr const char* kDriveNotUnderstood = "DRIVE line not understood";

// Whether what follows a value is only a remark: blanks, then nothing or a ";".
bool OnlyARemark(std::string_view after) {
  size_t at = 0;
  while (at < after.size() && (after[at] == ' ' || after[at] == '\t')) ++at;
  return at == after.size() || after[at] == ';';
}

// DRIVE <letter>[:] <host directory>: the host directory keeps its case and may be
// quoted to hold blanks or semicolons; a relative one lies in `base`, the directory of
// TALVORN.CFG, wherever the program is started from.
std::optional<LineProblem> ApplyDriveLine(DriveMap& drives, std::string_view rest, const std::filesystem::path& base) {
  const std::string_view drive = Word(rest, 1);
  if (drive.empty() || drive.size() > 2 || (drive.size() == 2 && drive[1] != ':')) {
    return LineProblem{kDriveNotUnderstood, {}};
  }
  const char letter = drive[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
    return LineProblem{kDriveNotUnderstood, {}};
  }

  const std::optional<size_t> start = WordStart(rest, 2);
  if (!start) return LineProblem{kDriveNotUnderstood, {}};
  std::string_view host;
  std::string_view after;
  if (rest[*start] == '"') {
    const size_t close = rest.find('"', *start + 1);
    if (close == std::string_view::npos) {
      return LineProblem{"DRIVE directory without its closing double quote", {}, true};
    }
    host = rest.substr(*start + 1, close - *start - 1);
    after = rest.substr(close + 1);
  } else {
    size_t end = *start;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != ';') ++end;
    host = rest.substr(*start, end - *start);
    after = rest.substr(end);
  }
  if (host.empty()) return LineProblem{kDriveNotUnderstood, {}};
  if (!OnlyARemark(after)) {
    return LineProblem{"DRIVE line with words after its directory; a directory that holds blanks goes in "
                       "double quotes",
                       {},
                       true};
  }
  if (host == "~" || host.starts_with("~/")) {
    const std::optional<std::string> home = HomeDirectory();
    std::string hint = "DRIVE directory " + std::string(host) + ": a ~ is not expanded here; write the directory whole";
    if (home) hint += ", as " + *home + std::string(host.substr(1));
    return LineProblem{hint, {}, true};
  }
  std::filesystem::path directory{std::string(host)};
  if (directory.is_relative()) directory = base / directory;
  drives.Map(letter, directory);
  return std::nullopt;
}

// WILDCAT C:\WC30: a value of one word; more words, unless after a ";", are a directory
// with blanks (which DOS names never hold) or a typo.
std::optional<LineProblem> ExtraWords(std::string_view keyword, std::string_view rest) {
  const std::optional<size_t> second = WordStart(rest, 2);
  if (!second) return std::nullopt;
  size_t end = 0;
  while (end < rest.size() && (rest[end] == ' ' || rest[end] == '\t')) ++end;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  if (OnlyARemark(rest.substr(end))) return std::nullopt;
  return LineProblem{std::string(keyword) + " line with more than one word after its keyword; a remark starts with ;",
                     {},
                     true};
}

// Every keyword, and what a run does when none of the lines gives it (for a typo's
// warning); empty where the warning has nothing to add.
struct KeywordMeaning {
  std::string_view keyword;
  bool (*given)(const Settings&);
  std::string_view without;
};
constexpr std::array<KeywordMeaning, 13> kKeywords = {{
    {"WILDCAT", [](const Settings& s) { return s.WildCatGiven; }, "no Wildcat! directory is given"},
    {"WILDMAIL", [](const Settings& s) { return s.UseWildMail; }, "WM.CFG is left alone"},
    {"WILDMAIL3", [](const Settings& s) { return s.UseWildMail3; }, "no WildMail directory is given"},
    {"GOMAIL", [](const Settings& s) { return s.UseGoMail; }, "GOMAIL.DAT is left alone"},
    {"AREAS", [](const Settings& s) { return s.UpdateAreasBbs; }, "AREAS.BBS is left alone"},
    {"AREASFILE", [](const Settings& s) { return s.UseAreasFile; }, "the files of an area list are left alone"},
    {"SORT", [](const Settings& s) { return s.SortAreas; }, "area lines keep their order"},
    {"TNET", [](const Settings& s) { return s.UseTNet; }, "TNET.CFG is left alone"},
    {"TNETFILE", [](const Settings& s) { return s.UseTNetFile; }, "the files of a TNet! list are left alone"},
    {"LOG", [](const Settings& s) { return s.LogActions; }, "no report goes to TALVORN.LOG"},
    {"NOMOUSE", [](const Settings& s) { return s.NoMouse; }, "the mouse stays on"},
    {"QUICK", [](const Settings& s) { return s.Quick; }, "windows open growing"},
    {"DRIVE", [](const Settings&) { return true; }, ""},
}};

// Edits (a letter added, dropped or changed, or two neighbours swapped) between two words.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The keyword a mistyped word was most likely meant to be: one edit away for a short
// word, two for a longer one; none when nothing is that close.
std::optional<std::string_view> NearestKeyword(std::string_view word) {
  if (word.empty() || word.size() > 16) return std::nullopt;
  const size_t allowed = word.size() <= 4 ? 1 : 2;
  std::optional<std::string_view> nearest;
  size_t best = allowed + 1;
  for (const KeywordMeaning& known : kKeywords) {
    const size_t distance = EditDistance(word, known.keyword);
    if (distance < best) {
      best = distance;
      nearest = known.keyword;
    }
  }
  return nearest;
}

// What is wrong with a line the program does not understand, and the keyword it was
// likely meant to give.
// None for a line it took.
std::optional<LineProblem> ApplyLine(Settings& settings, DriveMap& drives, std::string_view line,
                                     const std::filesystem::path& base) {
  const KeywordAndRest split = SplitKeyword(line);
  const std::string keyword = UpperCaseCp437(split.keyword);
  const std::string_view value = Word(split.rest, 1);
  for (const char* takes_a_path : {"AREASFILE", "WILDCAT", "WILDMAIL", "WILDMAIL3", "GOMAIL", "TNETFILE"}) {
    if (keyword != takes_a_path) continue;
    if (std::optional<LineProblem> problem = ExtraWords(keyword, split.rest)) return problem;
  }
  if (keyword == "AREAS") {
    settings.UpdateAreasBbs = true;
  } else if (keyword == "SORT") {
    settings.SortAreas = true;
  } else if (keyword == "LOG") {
    settings.LogActions = true;
  } else if (keyword == "NOMOUSE") {
    settings.NoMouse = true;
  } else if (keyword == "QUICK") {
    settings.Quick = true;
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
    if (std::optional<LineProblem> problem = ApplyDriveLine(drives, split.rest, base)) return problem;
  } else {
    const std::string_view word = split.keyword.empty() ? Word(line, 1) : split.keyword;
    LineProblem problem{"Unknown keyword: " + std::string(word), {}};
    if (const std::optional<std::string_view> meant = NearestKeyword(UpperCaseCp437(word))) {
      problem.message += " (did you mean " + std::string(*meant) + "?)";
      problem.meant = *meant;
    }
    return problem;
  }
  return std::nullopt;
}

void ResetSwitches(Settings& settings) {
  // LOG, NOMOUSE and QUICK are only ever switched on.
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

class Checker {
 public:
  Checker(DosFiles& files, const ConfigurationFailureSink& failed) : files_(files), failed_(failed) {}

  void Fail(ErrorWidth width, std::string message, std::optional<PathReport> path = std::nullopt) {
    failed_(ConfigurationFailure{width, std::move(message), std::move(path)});
  }

  // False, with the failure given, when `name` is no file.
  bool Exists(const std::string& name, ErrorWidth width, std::string message) {
    if (files_.FileExists(name)) return true;
    Fail(width, std::move(message), ReportFile(files_, name));
    return false;
  }

  // Every file a list file names must exist; each missing one is a failure of its own.
  // A list that will not open is the failure returned.
  std::optional<UnexpectedFailure> CheckListedFiles(const std::string& list_name) {
    const FileList list = ReadListedNames(files_, list_name);
    if (list.open_error != 0) return SystemFailure(list.open_error, FailureSite::kOpen, list_name);
    for (const std::string& name : list.names) {
      Exists(name, ErrorWidth::kWide, UpperCaseCp437(name) + " NOT FOUND!");
    }
    return std::nullopt;
  }

 private:
  DosFiles& files_;
  const ConfigurationFailureSink& failed_;
};

}  // namespace

std::vector<ConfigurationWarning> ReadConfigurationLines(TextReader& reader, Settings& settings,
                                                         DriveMap& drives) {
  ResetSwitches(settings);
  std::vector<ConfigurationWarning> warnings;
  std::string line;
  int line_number = 0;
  const std::filesystem::path base = reader.path().parent_path();
  while (reader.ReadLine(line, kLineLimit)) {
    ++line_number;
    const std::string_view text = StripLeading(line);
    if (text.empty() || text.front() == ';') continue;
    if (std::optional<LineProblem> problem = ApplyLine(settings, drives, text, base)) {
      warnings.push_back({line_number, std::move(problem->message), std::string(text), std::string(problem->meant),
                          {}, problem->stops});
    }
  }
  // Known only once every line is read: whether another line gives what a typo missed.
  for (ConfigurationWarning& warning : warnings) {
    for (const KeywordMeaning& known : kKeywords) {
      if (known.keyword == warning.meant && !known.given(settings)) warning.consequence = known.without;
    }
  }
  return warnings;
}

std::string ConfigurationWarning::Text() const {
  std::string text = "TALVORN.CFG line " + std::to_string(line_number) + ": " + message;
  if (!message.starts_with("Unknown keyword")) text += " (" + line + ")";
  if (stops) return text + ". Nothing is done until the line is corrected.";
  text += ". The line is ignored";
  if (!consequence.empty()) text += ", so " + consequence;
  return text + ".";
}

// Every check runs, whatever the earlier ones found.
std::optional<UnexpectedFailure> CheckSettings(const Settings& s, DosFiles& files,
                                               const ConfigurationFailureSink& failed) {
  Checker check(files, failed);
  const bool any_mailer = s.UseWildMail || s.UseGoMail || s.UseWildMail3;

  if (!s.WildCatGiven) {
    check.Fail(ErrorWidth::kNarrow, "WildCat! Directory NOT Provided!");
  } else {
    check.Exists(s.WildCatDir + "makewild.dat", ErrorWidth::kNarrow, "WildCat! Directory INVALID!");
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
    check.Exists(mailer_file, ErrorWidth::kNarrow, "Mailer Directory INVALID!");
  }
  if (s.UpdateAreasBbs && any_mailer) {
    const std::string& mailer_dir = MailerDirectory(s);
    check.Exists(mailer_dir + "areas.bbs", ErrorWidth::kWide, mailer_dir + "AREAS.BBS NOT FOUND!");
  }
  if (s.UseAreasFile) {
    if (check.Exists(s.AreasListFile, ErrorWidth::kWide, s.AreasListFile + " NOT FOUND!")) {
      if (std::optional<UnexpectedFailure> failure = check.CheckListedFiles(s.AreasListFile)) return failure;
    }
  }
  if (s.UseTNet && s.UseTNetFile) {
    check.Fail(ErrorWidth::kNarrow, "Check your TNET options!");
  }
  if (s.UseTNet) {
    check.Exists(s.WildCatDir + "tnet.cfg", ErrorWidth::kWide, s.WildCatDir + "TNET.CFG NOT FOUND!");
  }
  if (s.UseTNetFile) {
    if (check.Exists(s.TNetListFile, ErrorWidth::kWide, s.TNetListFile + " NOT FOUND!")) {
      if (std::optional<UnexpectedFailure> failure = check.CheckListedFiles(s.TNetListFile)) return failure;
    }
  }
  return std::nullopt;
}

std::string MissingConfigurationMessage(const DosFiles& files, const OwnFiles& own, int error) {
  const std::string& file_name = own.configuration;
  const auto host = files.Resolve(file_name);
  const std::string path = host ? host->string() : file_name;
  const std::string named = own.named ? " (named by --config)" : "";
  if (files.FileExists(file_name)) {
    return "talvorn: cannot read " + path + ": " + std::strerror(error);
  }
  if (files.DirectoryExists(file_name)) {
    return "talvorn: " + path + " is a directory, not a configuration file" + named;
  }
  if (files.EntryExists(file_name)) return "talvorn: " + path + " is not a plain file" + named;
  if (own.named) return "talvorn: " + file_name + " not found (named by --config)";
  const std::string directory = host ? host->parent_path().string() : ".";
  std::string said = "talvorn: TALVORN.CFG not found in " + directory +
                     " (it is looked for beside the program, in the directory of the path it was started by)";
  // An installed program: its sample configuration lies under the same prefix (on Linux;
  // on Windows the sample lies beside the program, and such a path would be a DOS name).
#ifndef _WIN32
  if (host) {
    const std::filesystem::path sample = host->parent_path().parent_path() / "share/doc/talvorn/TALVORN.CFG";
    if (files.FileExists(sample.string())) {
      said += "; name one with --config FILE, starting from the commented sample " + sample.string();
    }
  }
#endif
  return said;
}

}  // namespace talvorn
