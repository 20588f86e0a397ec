/*
 * Passes each line through EditWmLine into the temporary file, which then takes the source's
 * place; no line is skipped, so a conference that is gone still keeps its line.
 */
#include "mailers/wm_cfg_update.h"

#include <optional>
#include <string>

#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

void UpdateWmCfg(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names) {
  auto [source, temporary] = StartRewrite(files, names);
  progress.ShowText(names.status_text);

  TextLine line;
  while (source.ReadLine(line)) WriteEdited(temporary, line, EditWmLine(line, plan.renumbering()));
  FinishRewrite(files, source, temporary, names, plan.aside_directory);
}

}  // namespace talvorn
