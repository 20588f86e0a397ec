/*
 * Brings the conference numbers in TNet! configuration files into line with the plan's
 * renumbering. Planning lists TNET.CFG and the files of the TNet! list as the settings ask, and
 * the run then rewrites them in that order. Each file is read once from start to end into a
 * temporary file, which takes the source's place only after the last line is written. The first
 * stop ends the step, and files already replaced by then stay replaced.
 */
#include "mailers/tnet_files.h"

#include <array>
#include <optional>
#include <string>

#include "mailers/line_counts.h"
#include "mailers/line_rules.h"

namespace talvorn {
namespace {

// A CONF line and the lines that describe its conference.
constexpr size_t kBlockTail = kTNetBlockTail;
constexpr const char* kStep = "UpdateTNetFiles";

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

MaybeStop RewriteTNetFile(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names) {
  const Renumbering& numbers = plan.renumbering();
  StopOr<std::pair<TextReader, TextWriter>> started = StartRewrite(files, names);
  if (started.stopped()) return started.stop();
  auto& [source, temporary] = *started;
  progress.ShowText(names.status_text);

  // Lines are tested for the keyword only between blocks: a CONF line among the four after another
  // one is taken as part of that block and keeps its number.
  TextLine line;
  std::array<TextLine, kBlockTail> tail;
  while (source.ReadLine(line)) {
    const KeywordEdit conf = EditConfLine(line, numbers);
    if (conf.kind == KeywordLine::Kind::kOther) {
      WriteEdited(temporary, line, conf.edit);
      continue;
    }
    // A block cut short by the end of the file reads its missing lines as empty ones.
    size_t present = 0;
    // The array outlives one block, so without this reset a short block could be written with
    // lines of the block before it.
    for (TextLine& tail_line : tail) tail_line = TextLine();
    while (present < kBlockTail && source.ReadLine(tail[present])) ++present;
    switch (conf.kind) {
      case KeywordLine::Kind::kRenumbered:
        WriteEdited(temporary, line, conf.edit);
        // All four tail lines are written, present or not: a CONF line followed by two lines at
        // the end of the file comes out as five lines, the last two empty.
        for (const TextLine& tail_line : tail) WriteEdited(temporary, tail_line, WholeLine(tail_line.size()));
        break;
      case KeywordLine::Kind::kCarried:
        // Not a conference reference: the block stays exactly as it stood.
        WriteEdited(temporary, line, WholeLine(line.size()));
        // Only the lines read are written, so the same three-line block stays three lines here.
        for (size_t i = 0; i < present; ++i) WriteEdited(temporary, tail[i], WholeLine(tail[i].size()));
        break;
      // The tail is already read, so writing nothing removes the whole block and reading goes on
      // after it.
      case KeywordLine::Kind::kDropped:
      case KeywordLine::Kind::kOther:
        break;
    }
  }
  FinishRewrite(files, source, temporary, names, plan.aside_directory);
  return {};
}

namespace {

class TNetFilesUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  std::string_view ListOfFiles(const Settings& settings) const override { return settings.TNetListFile; }
  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    const Settings& settings = plan.settings();
    if (settings.UseTNet) ListTextRewrite(plan, files, *this, TNetCfgNames(settings));
    if (!settings.UseTNetFile) return {};
    return ListListedFiles(plan, files, *this, settings.TNetListFile, "bkz", plan.tnet_files);
  }

  ChangeCounts CountChanges(const Plan& plan, DosFiles& files, std::string_view file_name) const override {
    return {CountKeywordLines(files, std::string(file_name), plan.renumbering(), RewriteConfLine, kTNetBlockTail,
                              "CONF block", "CONF blocks")};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    const Settings& settings = plan.settings();
    progress.StartStep(" Updating TNet! Files ");
    if (settings.UseTNet) {
      if (MaybeStop stop = RewriteTNetFile(files, progress, plan, TNetCfgNames(settings))) return stop;
    }
    if (settings.UseTNetFile) {
      const StopOr<std::span<const std::string>> listed = ListedFiles(plan.tnet_files, settings.TNetListFile);
      if (listed.stopped()) return listed.stop();
      for (const std::string& path : *listed) {
        // The extension has to be the one given in ListFiles, or the backup made would differ from
        // the one planned.
        if (MaybeStop stop = RewriteTNetFile(files, progress, plan, ListedFileNames(path, "bkz"))) return stop;
      }
    }
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& TNetFilesStep() {
  static const TNetFilesUpdate step;
  return step;
}

}  // namespace talvorn
