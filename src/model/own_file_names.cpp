/*
 * Builds the lettered journal and aside directory names, and recognises these and the program's
 * other names. The tests compare only the upper-cased last part of a name, so directory and case
 * make no difference.
 */
#include "model/own_file_names.h"

#include "platform/dos_path.h"

namespace talvorn {
namespace {

constexpr std::string_view kJournalStem = "TALVORN.JN";
constexpr std::string_view kAsideStem = "TALVORN.UN";

std::string LastPartUpper(std::string_view dos_name) { return UpperCaseCp437(SplitDosName(dos_name).file); }

}  // namespace

std::string JournalName(char letter) { return std::string(kJournalStem) + letter; }

std::string AsideDirectoryName(char letter) { return std::string(kAsideStem) + letter; }

char LetterOf(std::string_view name) {
  const std::string upper = LastPartUpper(name);
  // Both stems have ten characters, so one length test serves both.
  if (upper.size() != kJournalStem.size() + 1) return '\0';
  if (!upper.starts_with(kJournalStem) && !upper.starts_with(kAsideStem)) return '\0';
  for (const char letter : kJournalLetters) {
    if (upper.back() == letter) return letter;
  }
  // TALVORN.JNW gets this far, as W is no journal letter.
  return '\0';
}

bool IsOwnFileName(std::string_view dos_name) {
  const std::string upper = LastPartUpper(dos_name);
  // The dot keeps out longer names such as TALVORNX.DAT.
  return upper == "TALVORN" || upper.starts_with("TALVORN.");
}

bool IsOwnFixedFileName(std::string_view dos_name) {
  const std::string upper = LastPartUpper(dos_name);
  return upper == "TALVORN" || upper == "TALVORN.EXE" || upper == kConfigurationFileName || upper == kLogFileName ||
         upper == UpperCaseCp437(kErrorFileName) || upper == kLockFileName;
}

}  // namespace talvorn
