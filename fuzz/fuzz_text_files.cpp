// A whole rewrite of each mail and network file, and of the files an area list names,
// on arbitrary bytes. The first input byte chooses the file (and SORT, and whether lines
// longer than a few bytes are read where they lie instead of held); the rest is its
// content. Whatever the content, the step ends normally or with a clear error; after a
// normal end the file holds exactly the rewritten lines, each ending in CR LF, its
// backup holds the old bytes, and no file is left under a temporary name. After an error
// every file is either as it was or completely rewritten with its backup beside it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "mailers/gomail_layout.h"
#include "mailers/line_rules.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"
#include "platform/bytes.h"
#include "model/numbering.h"
#include "platform/failure.h"
#include "run/board_run.h"

namespace talvorn::fuzz {
namespace {

namespace fs = std::filesystem;

enum class Kind { kAreasBbs, kWmCfg, kGoMailDat, kTNetCfg, kTomCatCfg, kAreaList, kCount };

const ConferenceList& List() {
  static const ConferenceList list = EditedList(1000);
  return list;
}

const Renumbering& Numbers() {
  static const Renumbering numbers(List());
  return numbers;
}

fs::path Root() { return ScratchDir() / "board"; }
fs::path Drive() { return Root() / "C"; }

// Files an area list may name. Distinct stems, so no two share a work name; D.$$$ and
// E.BKZ carry the extensions of another file's temporary and backup names.
const std::vector<std::string>& ListedFiles() {
  static const std::vector<std::string> names = {"A.BBS", "B.BBS", "C.BBS", "D.$$$", "E.BKZ"};
  return names;
}

std::string ListedContent(size_t index) {
  std::string text = "Listed area file " + std::to_string(index) + "\r\n";
  for (int n = 0; n < 40; n += 3) text += std::to_string(n + static_cast<int>(index)) + " AREA" + std::to_string(n) + " 1:2/3\r\n";
  return text;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ExpectedAreaFile(std::string_view bytes, bool sort) {
  const std::vector<std::string> lines = DosLines(bytes);
  if (lines.empty()) return {};
  std::vector<std::string> out = {lines[0]};
  SortedLines<> sorted;
  for (size_t i = 1; i < lines.size(); ++i) {
    AreaLine line = RewriteAreaLine(lines[i], Numbers());
    if (line.kind == AreaLine::Kind::kKept || (line.kind == AreaLine::Kind::kRenumbered && !sort)) {
      out.push_back(line.text);
    } else if (line.kind == AreaLine::Kind::kRenumbered) {
      sorted.InsertSorted(line.new_number, line.text);
    }
  }
  sorted.ForEach([&](const std::string& line) { out.push_back(line); });
  return Crlf(out);
}

std::string ExpectedWmCfg(std::string_view bytes) {
  std::vector<std::string> out;
  for (const std::string& line : DosLines(bytes)) out.push_back(RewriteWmLine(line, Numbers()));
  return Crlf(out);
}

// A CONF line and the four lines after it go or stay together; a block cut short by the
// end of the file is completed with empty lines when it is renumbered.
std::string ExpectedTNetCfg(std::string_view bytes) {
  const std::vector<std::string> lines = DosLines(bytes);
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size();) {
    const KeywordLine conf = RewriteConfLine(lines[i], Numbers());
    const size_t present = std::min<size_t>(4, lines.size() - i - 1);
    if (conf.kind == KeywordLine::Kind::kOther) {
      out.push_back(lines[i++]);
      continue;
    }
    if (conf.kind == KeywordLine::Kind::kRenumbered) {
      out.push_back(conf.text);
      for (size_t k = 1; k <= 4; ++k) out.push_back(k <= present ? lines[i + k] : std::string());
    } else if (conf.kind == KeywordLine::Kind::kCarried) {
      for (size_t k = 0; k <= present; ++k) out.push_back(lines[i + k]);
    }
    i += present + 1;
  }
  return Crlf(out);
}

std::string ExpectedTomCatCfg(std::string_view bytes) {
  std::vector<std::string> out;
  for (const std::string& line : DosLines(bytes)) {
    const KeywordLine rewritten = RewriteShortnameLine(line, Numbers());
    if (rewritten.kind != KeywordLine::Kind::kDropped) out.push_back(rewritten.text);
  }
  return Crlf(out);
}

// Lines that end in CR LF, and no Ctrl-Z that would end the text early for a DOS reader.
void CheckDosText(const std::string& bytes, const std::string& name) {
  FUZZ_CHECK(bytes.empty() || (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0),
             name + ": last line without CR LF");
  for (size_t i = 0; i < bytes.size(); ++i) {
    FUZZ_CHECK(bytes[i] != '\x1A', name + ": Ctrl-Z inside the text");
    if (bytes[i] == '\n') FUZZ_CHECK(i > 0 && bytes[i - 1] == '\r', name + ": line end without CR");
  }
}

struct Run {
  Run() : files(Root()), run(files) {
    files.drives().Map('C', Drive());
    run.error_file = (Root() / "talvorn.err").string();
    run.conferences = List();
    run.settings.WildCatDir = "C:\\WC30\\";
    run.settings.WildMailDir = "C:\\WILDMAIL\\";
    run.settings.GoMailDir = "C:\\GOMAIL\\";
  }
  // The step on its own with a plan for the run as it stands; false when it stopped.
  bool RunStep(const ProcessingStep& step) {
    const PlanMade made = MakePlan(run);
    if (made.refused) return false;
    SilentProgress progress;
    return !step.Run(*made.plan, files, progress);
  }
  ConfinedFiles files;
  BoardRun run;
};

enum class End { kNormal, kFatalReport, kFailure };

End RunStep(Kind kind, bool sort, Run& run) {
  Settings& settings = run.run.settings;
  settings.SortAreas = sort;
  try {
    switch (kind) {
      case Kind::kAreasBbs:
        settings.UpdateAreasBbs = true;
        settings.UseWildMail3 = true;
        if (!run.RunStep(MailerFilesStep())) return End::kFatalReport;
        break;
      case Kind::kWmCfg:
        settings.UseWildMail = true;
        if (!run.RunStep(MailerFilesStep())) return End::kFatalReport;
        break;
      case Kind::kGoMailDat:
        settings.UseGoMail = true;
        if (!run.RunStep(MailerFilesStep())) return End::kFatalReport;
        break;
      case Kind::kTNetCfg:
        settings.UseTNet = true;
        if (!run.RunStep(TNetFilesStep())) return End::kFatalReport;
        break;
      case Kind::kTomCatCfg:
        if (!run.RunStep(TomCatFileStep())) return End::kFatalReport;
        break;
      case Kind::kAreaList:
        settings.UseAreasFile = true;
        settings.UseWildMail3 = true;
        settings.AreasListFile = "C:\\LISTS\\AREAS.LST";
        if (!run.RunStep(MailerFilesStep())) return End::kFatalReport;
        break;
      case Kind::kCount:
        break;
    }
  } catch (const UnexpectedFailure&) {
    return End::kFailure;
  }
  return End::kNormal;
}

// Each file the list could name, the list itself included, is afterwards as it was, or
// rewritten with its old bytes as its backup.
void CheckListedFiles(const std::string& list_content, bool sort) {
  const fs::path dir = Drive() / "LISTS";
  std::vector<std::pair<std::string, std::string>> originals = {{"AREAS.LST", list_content}};
  for (size_t i = 0; i < ListedFiles().size(); ++i) originals.emplace_back(ListedFiles()[i], ListedContent(i));
  for (const auto& [name, original] : originals) {
    const fs::path path = dir / name;
    const fs::path backup = dir / (name.substr(0, name.find('.')) + ".BKZ");
    FUZZ_CHECK(fs::exists(path), name + " is gone");
    const std::string now = ReadFile(path);
    if (now == original) continue;
    FUZZ_CHECK(now == ExpectedAreaFile(original, sort), name + " is neither as it was nor rewritten");
    FUZZ_CHECK(fs::exists(backup) && ReadFile(backup) == original, name + " was rewritten without its backup");
  }
}

}  // namespace
}  // namespace talvorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvorn;
  using namespace talvorn::fuzz;
  namespace fs = std::filesystem;
  if (size == 0) return 0;
  const auto kind = static_cast<Kind>(data[0] % static_cast<uint8_t>(Kind::kCount));
  const bool sort = (data[0] & 0x80) != 0;
  // Lines read where they lie instead of held: the rewrite must come out the same.
  const bool streamed = (data[0] & 0x40) != 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);

  fs::remove_all(Root());
  // The message directory is there, as on a board: a name in a missing directory is
  // resolved anew each time, and the plan names thousands.
  for (const char* dir : {"WC30/MSGS", "WILDMAIL", "GOMAIL", "LISTS"}) fs::create_directories(Drive() / dir);
  struct Target {
    fs::path source, temporary, backup;
  };
  Target target;
  switch (kind) {
    case Kind::kAreasBbs:
      target = {Drive() / "WILDMAIL" / "AREAS.BBS", Drive() / "WILDMAIL" / "AREAS.$$$", Drive() / "WILDMAIL" / "AREAS.BKZ"};
      break;
    case Kind::kWmCfg:
      target = {Drive() / "WILDMAIL" / "WM.CFG", Drive() / "WILDMAIL" / "WM.$$$", Drive() / "WILDMAIL" / "WM.BKZ"};
      break;
    case Kind::kGoMailDat:
      target = {Drive() / "GOMAIL" / "GOMAIL.DAT", Drive() / "GOMAIL" / "GOMAIL.$$$", Drive() / "GOMAIL" / "GOMAIL.BKZ"};
      break;
    case Kind::kTNetCfg:
      target = {Drive() / "WC30" / "TNET.CFG", Drive() / "WC30" / "TNET.$$$", Drive() / "WC30" / "TNET.BKZ"};
      break;
    case Kind::kTomCatCfg:
      target = {Drive() / "WC30" / "TOMCAT.CFG", Drive() / "WC30" / "TOMCAT.$$$", Drive() / "WC30" / "TOMCAT.BKZ"};
      break;
    case Kind::kAreaList:
      target = {Drive() / "LISTS" / "AREAS.LST", {}, {}};
      for (size_t i = 0; i < ListedFiles().size(); ++i) {
        WriteFile(Drive() / "LISTS" / ListedFiles()[i], ListedContent(i));
      }
      break;
    case Kind::kCount:
      return 0;
  }
  WriteFile(target.source, content);

  Run run;
  run.files.set_held_line_limit(streamed ? 5 : kHeldLineLimit);
  const End end = [&] {
    // As a run does: the board's directories listed once, not once for each of the
    // plan's thousands of names.
    DosFiles::Hold hold(run.files);
    return RunStep(kind, sort, run);
  }();

  if (kind == Kind::kAreaList) {
    CheckListedFiles(content, sort);
    return 0;
  }
  if (kind == Kind::kGoMailDat && content.size() < gomail::kRecordSize) {
    // Shorter than its one record: the read fails before anything is replaced.
    FUZZ_CHECK(end == End::kFailure, "a short GOMAIL.DAT was accepted");
    FUZZ_CHECK(ReadFile(target.source) == content && !fs::exists(target.backup), "a short GOMAIL.DAT was replaced");
    return 0;
  }
  FUZZ_CHECK(end == End::kNormal, "the rewrite did not end normally");
  FUZZ_CHECK(fs::exists(target.backup) && ReadFile(target.backup) == content, "the backup is not the old file");
  FUZZ_CHECK(!fs::exists(target.temporary), "a temporary file was left");
  const std::string after = ReadFile(target.source);
  switch (kind) {
    case Kind::kAreasBbs:
      CheckDosText(after, "AREAS.BBS");
      FUZZ_CHECK(after == ExpectedAreaFile(content, sort), "AREAS.BBS is not its rewritten lines");
      break;
    case Kind::kWmCfg:
      CheckDosText(after, "WM.CFG");
      FUZZ_CHECK(after == ExpectedWmCfg(content), "WM.CFG is not its rewritten lines");
      break;
    case Kind::kTNetCfg:
      CheckDosText(after, "TNET.CFG");
      FUZZ_CHECK(after == ExpectedTNetCfg(content), "TNET.CFG is not its rewritten lines");
      break;
    case Kind::kTomCatCfg:
      CheckDosText(after, "TOMCAT.CFG");
      FUZZ_CHECK(after == ExpectedTomCatCfg(content), "TOMCAT.CFG is not its rewritten lines");
      break;
    case Kind::kGoMailDat: {
      // Every byte carried but the conference number, which follows the numbering (0
      // when its conference is gone).
      FUZZ_CHECK(after.size() == content.size(), "GOMAIL.DAT changed size");
      const std::span<const uint8_t> old_bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
      const std::span<const uint8_t> new_bytes(reinterpret_cast<const uint8_t*>(after.data()), after.size());
      const uint16_t expected = WalkNewNumber(List(), GetU16(old_bytes, gomail::kConferenceOffset)).value_or(0);
      FUZZ_CHECK(GetU16(new_bytes, gomail::kConferenceOffset) == expected, "GOMAIL.DAT's conference");
      for (size_t i = 0; i < after.size(); ++i) {
        if (i == gomail::kConferenceOffset || i == gomail::kConferenceOffset + 1) continue;
        FUZZ_CHECK(after[i] == content[i], "GOMAIL.DAT byte " + std::to_string(i) + " changed");
      }
      break;
    }
    case Kind::kAreaList:
    case Kind::kCount:
      break;
  }
  return 0;
}
