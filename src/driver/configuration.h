#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/own_files.h"
#include "driver/path_report.h"
#include "driver/run_state.h"
#include "platform/text_file.h"

namespace talvorn {

// Reads TALVORN.CFG from the program's directory (or the file --config names) into
// state.settings (and its DRIVE lines into the drive map), then checks the directories
// and files it names. False when a check failed; every failure has been shown in its own
// window. Lines it does not understand are shown as warnings after the checks and do not
// fail the run. A missing TALVORN.CFG ends the program (exit code 2) with
// state.message_after_screen saying where it was looked for.
// `before_checks` runs once the board is known and before any of its files is looked
// for (the lock and finishing an interrupted run).
bool ReadConfiguration(RunState& state, const std::function<void()>& before_checks = {});

// What to say, once the screen is given back, about a TALVORN.CFG that would not open
// (`error` is the errno of the attempt).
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

  // The whole warning, as the window and TALVORN.ERR give it: the line's number, what
  // is wrong, that the line is ignored and what follows from that.
  std::string Text() const;
};

// Takes TALVORN.CFG's lines into `settings` (every switch but LOG, NOMOUSE and QUICK
// reset first) and its DRIVE lines into `drives`.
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
// file that exists but cannot be read is an unexpected failure (UnexpectedFailure).
void CheckSettings(const Settings& settings, DosFiles& files, const ConfigurationFailureSink& failed);

}  // namespace talvorn
