#include "mailers/mailer_files.h"

#include <optional>

#include "mailers/gomail_layout.h"
#include "mailers/gomail_update.h"
#include "mailers/line_counts.h"
#include "mailers/line_rules.h"
#include "mailers/wm_cfg_update.h"
#include "model/settings.h"
#include "platform/dos_path.h"

namespace talvorn {
namespace {

constexpr const char* kStep = "UpdateMailerFiles";

RewriteNames AreasBbsNames(const Settings& settings) {
  const std::string& dir = MailerDirectory(settings);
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

MaybeStop RewriteAreaFile(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names) {
  const Renumbering& numbers = plan.renumbering();
  const bool sort = plan.settings().SortAreas;
  StopOr<std::pair<TextReader, TextWriter>> started = StartRewrite(files, names);
  if (started.stopped()) return started.stop();
  auto& [source, temporary] = *started;

  // Lines are carried whole: an echo linked to many nodes makes a long line, and what
  // is cut off would be lost from the mail program's file. A line too long to hold is
  // written from where it lies in the source.
  TextLine line;
  if (source.ReadLine(line)) WriteEdited(temporary, line, WholeLine(line.size()));
  progress.ShowText(names.status_text);

  SortedLines<SortedAreaLine> sorted;
  while (source.ReadLine(line)) {
    AreaEdit rewritten = EditAreaLine(line, numbers);
    switch (rewritten.kind) {
      case AreaLine::Kind::kKept:
        WriteEdited(temporary, line, rewritten.edit);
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
          WriteEdited(temporary, line, rewritten.edit);
        }
        break;
      case AreaLine::Kind::kDropped:
        break;
    }
  }
  // Named again: clang 14 does not let a lambda capture a structured binding.
  TextWriter& sorted_out = temporary;
  sorted.ForEach([&](const SortedAreaLine& kept) { WriteEdited(sorted_out, kept.line, kept.edit); });
  FinishRewrite(files, source, temporary, names, plan.aside_directory);
  return {};
}

namespace {

RewriteNames WmCfgNames(const Settings& settings) {
  const std::string& dir = settings.WildMailDir;
  RewriteNames names;
  names.source = dir + "wm.cfg";
  names.temporary = dir + "wm.$$$";
  names.backup = dir + "wm.bkz";
  names.source_to_replace = names.source;
  names.temporary_to_replace = names.temporary;
  names.status_text = "Updating WM.CFG";
  names.source_reported = dir + "WM.CFG";
  names.temporary_reported = dir + "WM.$$$";
  return names;
}

class MailerFilesUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  std::string_view ListOfFiles(const Settings& settings) const override { return settings.AreasListFile; }
  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    const Settings& settings = plan.settings();
    if (settings.UpdateAreasBbs) ListTextRewrite(plan, files, *this, AreasBbsNames(settings));
    if (settings.UseAreasFile) {
      if (MaybeStop stop = ListListedFiles(plan, files, *this, settings.AreasListFile, "BKZ", plan.area_files)) {
        return stop;
      }
    }
    if (settings.UseWildMail) ListTextRewrite(plan, files, *this, WmCfgNames(settings));
    if (settings.UseGoMail) ListGoMailDat(plan, files, *this);
    return {};
  }

  ChangeCounts CountChanges(const Plan& plan, DosFiles& files, std::string_view file_name) const override {
    const std::string name(file_name);
    const std::string key = UpperCaseCp437(name);
    if (key.ends_with("WM.CFG")) return {CountNetmailLines(files, name, plan.renumbering())};
    if (key.ends_with(".DAT")) return {};  // GOMAIL.DAT: one record
    return {CountAreaLines(files, name, plan.renumbering(), plan.settings().SortAreas)};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const Settings& settings = plan.settings();
    progress.StartStep(" Updating Mailer Files ");
    if (settings.UpdateAreasBbs) {
      if (MaybeStop stop = RewriteAreaFile(files, progress, plan, AreasBbsNames(settings))) return stop;
    }
    if (settings.UseAreasFile) {
      const StopOr<std::span<const std::string>> listed = ListedFiles(plan.area_files, settings.AreasListFile);
      if (listed.stopped()) return listed.stop();
      for (const std::string& path : *listed) {
        if (MaybeStop stop = RewriteAreaFile(files, progress, plan, ListedFileNames(path, "BKZ"))) return stop;
      }
    }
    // WILDMAIL3 only chooses the directory of AREAS.BBS and leaves WM.CFG alone.
    if (settings.UseWildMail) {
      if (MaybeStop stop = UpdateWmCfg(files, progress, plan, WmCfgNames(settings))) return stop;
    }
    if (settings.UseGoMail) {
      if (MaybeStop stop = UpdateGoMailDat(files, progress, plan)) return stop;
    }
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& MailerFilesStep() {
  static const MailerFilesUpdate step;
  return step;
}

}  // namespace talvorn
