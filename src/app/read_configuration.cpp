#include "app/read_configuration.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "run/configuration.h"
#include "app/exit_codes.h"
#include "app/report_error.h"
#include "platform/failure.h"
#include "screen/status_window.h"

namespace talvorn {
namespace {

constexpr uint8_t kStatusAttr = 0x1F;
constexpr uint8_t kErrorMessageAttr = 0x4E;

void ShowConfigurationError(Screen& screen, ErrorWidth width, std::string_view message) {
  const bool narrow = width == ErrorWidth::kNarrow;
  ShowErrorWindow(screen, narrow ? 22 : 17, narrow ? 58 : 63, message, kErrorMessageAttr);
}

// QUICK counts from the first window on, so it is looked for before that opens.
bool QuickAsked(RunState& state, const std::string& file_name) {
  if (state.quick) return true;
  std::optional<TextReader> reader = state.files.OpenText(file_name);
  if (!reader) return false;
  Settings settings;
  DriveMap drives;
  ReadConfigurationLines(*reader, settings, drives);
  reader->Close();
  return settings.Quick;
}

}  // namespace

bool ReadConfiguration(RunState& state, const std::function<bool()>& before_checks) {
  Screen& screen = state.screen;
  const OwnFiles own = state.own_files();
  const std::string& file_name = own.configuration;
  if (QuickAsked(state, file_name)) screen.SetQuick(true);
  OpenStatusWindow(screen, " Status ", 10, 14);
  screen.WriteCentered(2, "Reading configuration file.", kStatusAttr);
  screen.Refresh(true);

  std::optional<TextReader> reader = state.files.OpenText(file_name);
  if (!reader) {
    const int error = errno;
    // Nothing else is read or written; the screen stays as it is, with this line.
    screen.WriteLine("Error!!!!!");
    screen.Refresh(true);
    state.message_after_screen = MissingConfigurationMessage(state.files, own, error);
    throw ProgramExit{kExitConfiguration};
  }

  state.DeletionsAllowed = true;
  const std::vector<ConfigurationWarning> warnings =
      ReadConfigurationLines(*reader, state.settings, state.files.drives());
  reader->Close();
  // Names without a drive letter lie on the board from here on; the program's own files
  // stay where the sysop put them.
  state.files.SetBoard(state.settings.WildCatDir, {file_name, own.log, state.error_file});

  // What an interrupted run left is finished before any board file is looked for: a
  // run cut short may have left one of them missing for a moment.
  if (before_checks && state.settings.WildCatGiven && state.files.DirectoryExists(state.settings.WildCatDir) &&
      !before_checks()) {
    return false;
  }
  screen.WriteCentered(2, "Checking configuration file.", kStatusAttr);
  screen.Refresh(true);
  bool passed = true;
  CheckSettings(state.settings, state.files, [&](const ConfigurationFailure& failure) {
    ShowConfigurationError(screen, failure.width, failure.message);
    // The window has no room for where the name led; TALVORN.ERR has.
    if (failure.path) {
      ReportProblem(state, failure.message + "  " + failure.path->Text());
    } else if (std::ostream* errors = state.plain_errors != nullptr ? state.plain_errors : state.plain_output) {
      *errors << failure.message << "\n";
    }
    passed = false;
  });
  // A keyword this version does not know only warns: a TALVORN.CFG written for another
  // version keeps working, and a typo no longer passes in silence.
  for (const ConfigurationWarning& warning : warnings) {
    ShowConfigurationError(screen, ErrorWidth::kWide, warning.Text());
    ReportProblem(state, warning.Text());
  }

  // The exploding-open effect stays on for the windows that follow.
  screen.CloseWindow();
  return passed;
}

}  // namespace talvorn
