#include "mailers/wm_cfg_update.h"

#include <optional>
#include <string>

#include "driver/report_error.h"
#include "driver/status_window.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

void UpdateWmCfg(RunState& state, const Renumbering& numbers) {
  const std::string& dir = state.settings.WildMailDir;
  RewriteNames names;
  names.source = dir + "wm.cfg";
  names.temporary = dir + "wm.$$$";
  names.backup = dir + "wm.bkz";
  names.source_to_replace = names.source;
  names.temporary_to_replace = names.temporary;

  std::optional<TextReader> source = state.files.OpenText(names.source);
  if (!source) ReportOpenError(state, dir + "WM.CFG");
  std::optional<TextWriter> temporary = state.files.CreateText(names.temporary);
  if (!temporary) ReportOpenError(state, dir + "WM.$$$");
  ShowStatusText(state.screen, "Updating WM.CFG");

  TextLine line;
  while (source->ReadLine(line)) WriteEdited(*temporary, line, EditWmLine(line, numbers));
  FinishRewrite(state, *source, *temporary, names);
}

}  // namespace talvorn
