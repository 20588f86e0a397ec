#include "mailers/tomcat_file.h"

#include <optional>
#include <string>

#include "model/numbering.h"
#include "driver/report_error.h"
#include "driver/status_window.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

void UpdateTomCatFile(RunState& state) {
  const std::string& dir = state.settings.WildCatDir;
  RewriteNames names;
  names.source = dir + "TOMCAT.CFG";
  names.temporary = dir + "TOMCAT.$$$";
  names.backup = dir + "tomcat.bkz";
  names.source_to_replace = dir + "tomcat.cfg";
  names.temporary_to_replace = dir + "tomcat.$$$";

  OpenStatusWindow(state.screen, " Updating TomCat! File ");
  // No keyword switches this update on: TomCat! is there when its file is.
  if (state.files.FileExists(names.source_to_replace)) {
    const Renumbering numbers(state.conferences);
    std::optional<TextReader> source = state.files.OpenText(names.source);
    if (!source) ReportOpenError(state, names.source);
    std::optional<TextWriter> temporary = state.files.CreateText(names.temporary);
    if (!temporary) ReportOpenError(state, names.temporary);
    ShowStatusText(state.screen, "Updating TOMCAT.CFG");

    TextLine line;
    while (source->ReadLine(line)) {
      const KeywordEdit rewritten = EditShortnameLine(line, numbers);
      if (rewritten.kind != KeywordLine::Kind::kDropped) WriteEdited(*temporary, line, rewritten.edit);
    }
    FinishRewrite(state, *source, *temporary, names);
  }
  CloseStatusWindow(state.screen);
}

}  // namespace talvorn
