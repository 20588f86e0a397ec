#include "mailers/tnet_files.h"

#include <array>
#include <optional>
#include <string>

#include "driver/report_error.h"
#include "driver/status_window.h"
#include "mailers/line_rules.h"

namespace talvorn {
namespace {

// A CONF line and the lines that describe its conference.
constexpr size_t kBlockTail = 4;

RewriteNames TNetCfgNames(const Settings& settings) {
  const std::string& dir = settings.WildCatDir;
  RewriteNames names;
  names.source = dir + "TNET.CFG";
  names.temporary = dir + "TNET.$$$";
  names.backup = dir + "tnet.bkz";
  names.source_to_replace = dir + "tnet.cfg";
  names.temporary_to_replace = dir + "tnet.$$$";
  names.status_text = "Updating TNET.CFG";
  return names;
}

}  // namespace

void RewriteTNetFile(RunState& state, const Renumbering& numbers, const RewriteNames& names) {
  std::optional<TextReader> source = state.files.OpenText(names.source);
  if (!source) ReportOpenError(state, names.source);
  std::optional<TextWriter> temporary = state.files.CreateText(names.temporary);
  if (!temporary) ReportOpenError(state, names.temporary);
  ShowStatusText(state.screen, names.status_text);

  TextLine line;
  std::array<TextLine, kBlockTail> tail;
  while (source->ReadLine(line)) {
    const KeywordEdit conf = EditConfLine(line, numbers);
    if (conf.kind == KeywordLine::Kind::kOther) {
      WriteEdited(*temporary, line, conf.edit);
      continue;
    }
    // A block cut short by the end of the file reads its missing lines as empty ones.
    size_t present = 0;
    for (TextLine& tail_line : tail) tail_line = TextLine();
    while (present < kBlockTail && source->ReadLine(tail[present])) ++present;
    switch (conf.kind) {
      case KeywordLine::Kind::kRenumbered:
        WriteEdited(*temporary, line, conf.edit);
        for (const TextLine& tail_line : tail) WriteEdited(*temporary, tail_line, WholeLine(tail_line.size()));
        break;
      case KeywordLine::Kind::kCarried:
        // Not a conference reference: the block stays exactly as it stood.
        WriteEdited(*temporary, line, WholeLine(line.size()));
        for (size_t i = 0; i < present; ++i) WriteEdited(*temporary, tail[i], WholeLine(tail[i].size()));
        break;
      case KeywordLine::Kind::kDropped:
      case KeywordLine::Kind::kOther:
        break;
    }
  }
  FinishRewrite(state, *source, *temporary, names);
}

void UpdateTNetFiles(RunState& state) {
  const Settings& settings = state.settings;
  const Renumbering numbers(state.conferences);
  OpenStatusWindow(state.screen, " Updating TNet! Files ");
  if (settings.UseTNet) RewriteTNetFile(state, numbers, TNetCfgNames(settings));
  if (settings.UseTNetFile) {
    for (const std::string& path : ReadFileList(state, settings.TNetListFile)) {
      RewriteTNetFile(state, numbers, ListedFileNames(path, "bkz"));
    }
  }
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
