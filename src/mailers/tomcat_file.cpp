/*
 * Gives the SHORTNAME lines of TOMCAT.CFG their new conference numbers and leaves out those whose
 * conference is gone. Planning decides by the file's presence whether there is anything to do and
 * records that in the plan. The run follows that record, writes the kept lines in their old order
 * to a temporary file and then puts it in place of the source.
 */
#include "mailers/tomcat_file.h"

#include <optional>
#include <string>

#include "model/numbering.h"
#include "mailers/line_counts.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

namespace {

constexpr const char* kStep = "UpdateTomCatFile";

RewriteNames TomCatNames(const Plan& plan) {
  const std::string& dir = plan.settings().WildCatDir;
  RewriteNames names;
  names.source = dir + "TOMCAT.CFG";
  names.temporary = dir + "TOMCAT.$$$";
  names.backup = dir + "tomcat.bkz";
  names.source_to_replace = dir + "tomcat.cfg";
  names.temporary_to_replace = dir + "tomcat.$$$";
  names.status_text = "Updating TOMCAT.CFG";
  return names;
}

class TomCatFileUpdate : public ProcessingStep {
 public:
  const char* Name() const override { return kStep; }

  MaybeStop ListFiles(Plan& plan, DosFiles& files) const override {
    // The run builds the same names again from the plan's settings, so what is planned here is
    // what gets rewritten.
    const RewriteNames names = TomCatNames(plan);
    // No keyword switches this update on: TomCat! is there when its file is.
    plan.tomcat_present = files.FileExists(names.source_to_replace);
    if (plan.tomcat_present) ListTextRewrite(plan, files, *this, names);
    return {};
  }

  ChangeCounts CountChanges(const Plan& plan, DosFiles& files, std::string_view file_name) const override {
    // The tail length is 0 because a SHORTNAME line stands alone, with no lines after it to drop.
    return {CountKeywordLines(files, std::string(file_name), plan.renumbering(), RewriteShortnameLine, 0, "line",
                              "lines")};
  }

  MaybeStop Run(const Plan& plan, DosFiles& files, Progress& progress) const override {
    progress.StartStep(" Updating TomCat! File ");
    // Without the file the step still starts and ends its status window, but touches nothing.
    if (plan.tomcat_present) {
      const RewriteNames names = TomCatNames(plan);
      StopOr<std::pair<TextReader, TextWriter>> started = StartRewrite(files, names);
      if (started.stopped()) return started.stop();
      auto& [source, temporary] = *started;
      progress.ShowText(names.status_text);
      TextLine line;
      while (source.ReadLine(line)) {
        const KeywordEdit rewritten = EditShortnameLine(line, plan.renumbering());
        // Lines of other keywords pass through here too, as edits that change nothing.
        if (rewritten.kind != KeywordLine::Kind::kDropped) WriteEdited(temporary, line, rewritten.edit);
      }
      FinishRewrite(files, source, temporary, names, plan.aside_directory);
    }
    progress.EndStep();
    return {};
  }
};

}  // namespace

const ProcessingStep& TomCatFileStep() {
  static const TomCatFileUpdate step;
  return step;
}

}  // namespace talvorn
