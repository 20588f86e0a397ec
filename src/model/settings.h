#pragma once
// What TALVORN.CFG says: filled once by ReadConfiguration, only read afterwards.
// Directory values are upper case and end in a backslash (unless empty or ending in
// ":"); file values are upper case; text values hold at most 67 characters.
#include <string>

namespace talvorn {

struct Settings {
  bool UpdateAreasBbs = false;  // AREAS
  bool UseAreasFile = false;    // AREASFILE
  bool WildCatGiven = false;    // WILDCAT
  bool UseWildMail = false;     // WILDMAIL
  bool UseGoMail = false;       // GOMAIL
  bool UseTNet = false;         // TNET
  bool UseWildMail3 = false;    // WILDMAIL3
  bool SortAreas = false;       // SORT
  bool UseTNetFile = false;     // TNETFILE
  bool LogActions = false;      // LOG
  bool NoMouse = false;         // NOMOUSE: the terminal's own text selection keeps working
  bool Quick = false;           // QUICK: windows open at once, without growing
  std::string WildMailDir;
  std::string GoMailDir;
  std::string WildCatDir;
  std::string TNetListFile;
  std::string AreasListFile;
};

// The mail program's directory, where AREAS.BBS lies: WildMail's when one is given.
inline const std::string& MailerDirectory(const Settings& settings) {
  return settings.UseWildMail || settings.UseWildMail3 ? settings.WildMailDir : settings.GoMailDir;
}

}  // namespace talvorn
