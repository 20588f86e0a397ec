/*
 * Builds the closing report from two sources: the preview says which files changed, and the plan's
 * settings say why others were not touched. Changed files come first, then one line for each
 * reason a file was left alone or is not there. The three labels have the same width, so the names
 * after them line up.
 */
#include "driver/run_summary.h"

namespace talvorn {
namespace {

constexpr const char* kUpdated = "  updated      ";
constexpr const char* kSkipped = "  left alone   ";
constexpr const char* kNotPresent = "  not present  ";

}  // namespace

std::vector<std::string> RunSummaryLines(const Plan& plan, const RunPreview& preview) {
  std::vector<std::string> lines = {"What the run did to each file:"};
  for (const FilePreview& file : preview.files) {
    if (!file.changed()) continue;
    if (file.what == "message files") {
      // The label is a plain C string, so one side of the first + must be a std::string.
      lines.push_back(kUpdated + std::string("message files in ") + file.name + " (" + file.counts + ")");
    } else {
      lines.push_back(kUpdated + file.name + (file.what.starts_with("replaced") ? " (" + file.what + ")" : ""));
    }
  }
  const Settings& s = plan.settings();
  const bool any_mailer = s.UseWildMail || s.UseWildMail3 || s.UseGoMail;
  if (!any_mailer) {
    lines.push_back(kSkipped + std::string("AREAS.BBS, WM.CFG, GOMAIL.DAT: no mail program in TALVORN.CFG"));
  } else {
    // Reached with a mail program in use; either setting is enough to leave this line out.
    if (!s.UpdateAreasBbs && !s.UseAreasFile) {
      lines.push_back(kSkipped + std::string("AREAS.BBS: neither AREAS nor AREASFILE in TALVORN.CFG"));
    }
    if (s.UseWildMail3) lines.push_back(kSkipped + std::string("WM.CFG: WILDMAIL3 updates only AREAS.BBS"));
  }
  if (!s.UseTNet && !s.UseTNetFile) {
    lines.push_back(kSkipped + std::string("TNET.CFG: neither TNET nor TNETFILE in TALVORN.CFG"));
  }
  if (!plan.tomcat_present) lines.push_back(kNotPresent + s.WildCatDir + "TOMCAT.CFG");
  if (!s.LogActions) lines.push_back(kSkipped + std::string("TALVORN.LOG: no LOG in TALVORN.CFG"));
  return lines;
}

}  // namespace talvorn
