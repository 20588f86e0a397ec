#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/own_files.h"
#include "run/path_report.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/text_file.h"

namespace talvorn {

// What to say, once the screen is given back, about a TALVORN.CFG that would not open
// (`error` is the system's reason the attempt failed).
std::string MissingConfigurationMessage(const DosFiles& files, const OwnFiles& own, int error);

// A line of TALVORN.CFG the program does not understand.
struct ConfigurationWarning {
  int line_number = 0;
  // "Unknown keyword: TNTE (did you mean TNET?)", "DRIVE line not understood"
  std::string message;
  std::string line;
  // The keyword the line was likely meant to give ("TNET"); may be empty.
  std::string meant;
  // What the run does without it ("TNET.CFG is left alone"), when no other line gives
  // it; may be empty.
  std::string consequence;
  // A line that cannot be read one right way (a DRIVE line whose directory holds blanks
  // without quotes): no run starts until it is corrected.
  bool stops = false;

  // The whole warning, as the window and TALVORN.ERR give it: the line's number, what
  // is wrong, that the line is ignored and what follows from that.
  std::string Text() const;
};

// Takes TALVORN.CFG's lines into `settings` (every switch but LOG, NOMOUSE and QUICK
// reset first) and its DRIVE lines into `drives`; a DRIVE line's relative directory is
// taken from the directory of the file `reader` reads.
std::vector<ConfigurationWarning> ReadConfigurationLines(TextReader& reader, Settings& settings,
                                                         DriveMap& drives);

enum class ErrorWidth { kNarrow, kWide };

// A check that failed: the error window's text, whole, and for a file that was looked
// for, where its name led.
struct ConfigurationFailure {
  ErrorWidth width = ErrorWidth::kNarrow;
  std::string message;
  std::optional<PathReport> path;
};
using ConfigurationFailureSink = std::function<void(const ConfigurationFailure&)>;

// Runs every check of the settings in order and gives each failure to `failed`. A list
// file that exists but will not open ends the checks there: the failed system call is
// returned, to be shown as the failure box.
[[nodiscard]] std::optional<UnexpectedFailure> CheckSettings(const Settings& settings, DosFiles& files,
                                                             const ConfigurationFailureSink& failed);

}  // namespace talvorn
