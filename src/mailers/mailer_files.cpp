#include "mailers/mailer_files.h"

#include <optional>

#include "driver/report_error.h"
#include "driver/status_window.h"
#include "mailers/gomail_update.h"
#include "mailers/line_rules.h"
#include "mailers/wm_cfg_update.h"

namespace talvorn {
namespace {

const std::string& MailerDir(const Settings& settings) {
  return settings.UseWildMail || settings.UseWildMail3 ? settings.WildMailDir : settings.GoMailDir;
}

RewriteNames AreasBbsNames(const Settings& settings) {
  const std::string& dir = MailerDir(settings);
  RewriteNames names;
  names.source = dir + "AREAS.BBS";
  names.temporary = dir + "AREAS.$$$";
  names.backup = dir + "areas.bkz";
  names.source_to_replace = dir + "areas.bbs";
  names.temporary_to_replace = dir + "areas.$$$";
  names.status_text = settings.SortAreas ? "Updating/Sorting AREAS.BBS" : "Updating AREAS.BBS";
  return names;
}

}  // namespace

void RewriteAreaFile(RunState& state, const Renumbering& numbers, const RewriteNames& names) {
  std::optional<TextReader> source = state.files.OpenText(names.source);
  if (!source) ReportOpenError(state, names.source);
  std::optional<TextWriter> temporary = state.files.CreateText(names.temporary);
  if (!temporary) ReportOpenError(state, names.temporary);

  // Lines are carried whole: an echo linked to many nodes makes a long line, and what
  // is cut off would be lost from the mail program's file. A line too long to hold is
  // written from where it lies in the source.
  TextLine line;
  if (source->ReadLine(line)) WriteEdited(*temporary, line, WholeLine(line.size()));
  ShowStatusText(state.screen, names.status_text);

  const bool sort = state.settings.SortAreas;
  SortedLines<SortedAreaLine> sorted;
  while (source->ReadLine(line)) {
    AreaEdit rewritten = EditAreaLine(line, numbers);
    switch (rewritten.kind) {
      case AreaLine::Kind::kKept:
        WriteEdited(*temporary, line, rewritten.edit);
        break;
      case AreaLine::Kind::kRenumbered:
        if (sort) {
          // A held line is kept as its new text; a longer one as where it lies and how
          // it changes, to be written from the source once every line is read.
          SortedAreaLine kept;
          if (line.held()) {
            kept.line = TextLine(ApplyEdit(line.text(), rewritten.edit));
            kept.edit = WholeLine(kept.line.size());
          } else {
            kept.line = line.Detached();
            kept.edit = std::move(rewritten.edit);
          }
          sorted.InsertSorted(rewritten.new_number, std::move(kept));
        } else {
          WriteEdited(*temporary, line, rewritten.edit);
        }
        break;
      case AreaLine::Kind::kDropped:
        break;
    }
  }
  sorted.ForEach([&](const SortedAreaLine& kept) { WriteEdited(*temporary, kept.line, kept.edit); });
  FinishRewrite(state, *source, *temporary, names);
}

void UpdateMailerFiles(RunState& state) {
  const Settings& settings = state.settings;
  const Renumbering numbers(state.conferences);
  OpenStatusWindow(state.screen, " Updating Mailer Files ");
  if (settings.UpdateAreasBbs) RewriteAreaFile(state, numbers, AreasBbsNames(settings));
  if (settings.UseAreasFile) {
    for (const std::string& path : ReadFileList(state, settings.AreasListFile)) {
      RewriteAreaFile(state, numbers, ListedFileNames(path, "BKZ"));
    }
  }
  // WILDMAIL3 only chooses the directory of AREAS.BBS and leaves WM.CFG alone.
  if (settings.UseWildMail) UpdateWmCfg(state, numbers);
  if (settings.UseGoMail) UpdateGoMailDat(state, numbers);
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
