/*
 * Copies a mail configuration line by line into a temporary file, each line edited under the
 * plan's renumbering, and then has FinishRewrite complete the replacement.
 */
#include "mailers/wm_cfg_update.h"

#include <optional>
#include <string>

#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"

namespace talvorn {

MaybeStop UpdateWmCfg(DosFiles& files, Progress& progress, const Plan& plan, const RewriteNames& names) {
  StopOr<std::pair<TextReader, TextWriter>> started = StartRewrite(files, names);
  // A stop is handed on before any status text is shown.
  if (started.stopped()) return started.stop();
  auto& [source, temporary] = *started;
  progress.ShowText(names.status_text);

  TextLine line;
  while (source.ReadLine(line)) WriteEdited(temporary, line, EditWmLine(line, plan.renumbering()));
  FinishRewrite(files, source, temporary, names, plan.aside_directory);
  return {};
}

}  // namespace talvorn
