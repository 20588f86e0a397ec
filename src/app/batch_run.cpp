/*
 * Runs an edit file against the board without a screen. RunBatch reads and parses the file first,
 * then hands RunTalvorn a lambda in place of the editor; that lambda checks the conference
 * numbers, applies the edits, shows the preview and asks before it lets the changes be processed.
 * Refusals leave it as a thrown ProgramExit, and the exit code that comes back decides the closing
 * lines. NoTerminalConsole stands in for the terminal: it gives no keys, and turns a signal held
 * back during processing into a ProgramExit at a later screen call.
 */
#include "app/batch_run.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "app/ask_yes_no.h"
#include "app/edit_script.h"
#include "app/exit_codes.h"
#include "app/report_error.h"
#include "app/edit_preview.h"
#include "run/run_preview.h"
#include "app/run_sequence.h"
#include "platform/failure.h"
#include "platform/text_file.h"
#include "screen/text_wrap.h"

namespace talvorn {
namespace {

// The loop in HoldSignals names the same three: a signal blocked here but left out there would
// strike at the unblocking instead of being noted.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// The edit file's text; none (with `why`) when it cannot be read.
std::optional<std::string> ReadEditFile(const BatchOptions& options, std::istream& in, std::string& why) {
  std::ostringstream text;
  if (options.edit_file == "-") {
    // Empty input sets the failbit of `text`, yet str() still gives an empty text, so it counts as
    // a script without lines and not as a read failure.
    text << in.rdbuf();
    return text.str();
  }
  std::optional<TextReader> reader = TextReader::Open(options.edit_file);
  if (!reader) {
    // Taken right after the failed open, before another call can overwrite errno.
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::string line;
  while (reader->ReadLine(line)) text << line << "\n";
  reader->Close();
  return text.str();
}

void SayBadLines(const BatchStreams& streams, const BatchOptions& options, const std::vector<EditScriptError>& errors) {
  const std::string file = options.edit_file == "-" ? "standard input" : options.edit_file;
  for (const EditScriptError& error : errors) {
    streams.err << "talvorn: " << file << " line " << error.line_number << ": " << error.why << "\n";
  }
  streams.err << "talvorn: nothing was changed.\n";
}

}  // namespace

NoTerminalConsole::~NoTerminalConsole() {
  // The signal mask outlives this object, so a hold still in force must be lifted here.
  if (held_) HoldSignals(false);
}

void NoTerminalConsole::Present(const VideoBuffer&, bool) { EndIfSignalled(); }

std::optional<KeyWord> NoTerminalConsole::ReadKey(const VideoBuffer&) {
  EndIfSignalled();
  return std::nullopt;
}

void NoTerminalConsole::HoldSignals(bool held) {
  // Holds do not nest: two calls with true are undone by a single call with false.
  if (held == held_) return;
  const sigset_t set = EndingSignals();
  if (held) {
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
  } else {
    // A signal that came while processing is taken here and ends the run at the next
    // screen call, as on the terminal.
    sigset_t waiting;
    sigemptyset(&waiting);
    ::sigpending(&waiting);
    for (const int signo : {SIGHUP, SIGTERM, SIGINT}) {
      if (sigismember(&waiting, signo) == 1) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signo);
        const timespec now{0, 0};
        // The wait comes first in the condition, so every waiting signal is taken off the queue,
        // but only the first found is kept. With SIGHUP and SIGINT both waiting, SIGHUP is noted
        // and SIGINT is dropped. The zero timeout makes this a poll that cannot block.
        if (::sigtimedwait(&one, nullptr, &now) == signo && pending_signal_ == 0) pending_signal_ = signo;
      }
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
  held_ = held;
}

void NoTerminalConsole::EndIfSignalled() {
  if (held_ || pending_signal_ == 0) return;
  // Cleared before the throw, so that screen calls made while the run winds up do not throw a
  // second time. SIGTERM (15) ends as exit code 143.
  const int signo = std::exchange(pending_signal_, 0);
  throw ProgramExit{128 + signo};
}

int RunBatch(RunState& state, const BatchOptions& options, const BatchStreams& streams) {
  std::string why;
  const std::optional<std::string> text = ReadEditFile(options, streams.in, why);
  if (!text) {
    streams.err << "talvorn: cannot read the edit file " << options.edit_file << ": " << why << "\n";
    return kExitConfiguration;
  }
  std::istringstream lines(*text);
  const EditScript script = ParseEditScript(lines);

  std::ostream& out = streams.out;
  state.plain_output = &out;
  state.plain_errors = &streams.err;
  state.write_nothing = options.dry_run;
  bool processed = false;
  bool lines_checked = false;
  const auto edit = [&](RunState& run) -> EditorResult {
    // Every bad line at once, those that need the board's count among them.
    lines_checked = true;
    // The smaller of the two counts, since MAKEWILD.DAT and CONFDESC.DAT may disagree: with 12
    // counted and 10 read, only 0 to 9 may be named, and no edit reaches past the list.
    const int count = std::min<int>(run.NewConferenceCount, static_cast<int>(run.conferences.size()));
    const std::vector<EditScriptError> errors = AllEditErrors(script, count);
    if (!errors.empty()) {
      SayBadLines(streams, options, errors);
      throw ProgramExit{kExitConfiguration};
    }
    const ApplyResult applied =
        ApplyEditScript(script, run.conferences, run.tag_list, run.NewConferenceCount, run.DeletionsAllowed);
    if (applied.deletions_refused) {
      streams.err << "talvorn: too little disk space beside ALLUSERS.DAT to delete conferences"
                     " (\"Insufficient Disk Space to allow conference DELETIONS\"); nothing was changed.\n";
      throw ProgramExit{kExitConfiguration};
    }
    if (!applied.changes) {
      out << "The edit file changes nothing; nothing was processed.\n";
      return {false, false};
    }
    for (const std::string& line : WrapLines(PreviewOfEdits(run), streams.width)) out << line << "\n";
    out << "\n";
    if (options.dry_run) {
      out << "--dry-run: nothing was changed.\n";
      return {false, false};
    }
    if (!options.yes) {
      // Standard input that held the edit file has no answer left in it.
      const bool can_ask = streams.terminal && options.edit_file != "-";
      switch (AskYesNoOnTerminal("Process these changes?", streams.in, out, can_ask)) {
        case Answer::kNoTerminal:
          streams.err << "talvorn: no terminal to ask on; add --yes to process without asking."
                         " Nothing was changed.\n";
          throw ProgramExit{kExitConfiguration};
        case Answer::kNo:
          out << "Nothing was changed.\n";
          return {false, false};
        case Answer::kYes:
          break;
      }
    }
    // Set only once nothing more can refuse the changes; the closing lines use it to tell a
    // processed run from one that ended well without processing.
    processed = true;
    return {true, true};
  };
  const int exit_code = RunTalvorn(state, edit);
  out.flush();

  // The run stopped before the board was read: the lines that need no board are said
  // all the same.
  if (!lines_checked && !script.errors.empty()) SayBadLines(streams, options, script.errors);
  if (!state.message_after_screen.empty()) streams.err << state.message_after_screen << "\n";
  const std::optional<std::string> error_file = ErrorFileWritten(state);
  if (exit_code == kExitFatalReport) {
    // Configuration exits have had their message already, and codes from 128 up are signals;
    // neither is reported as an unexpected failure below.
    streams.err << "talvorn: the run stopped"
                << (error_file ? "; see " + *error_file + " for error message!" : std::string(".")) << "\n";
  } else if (exit_code != kExitOk && exit_code != kExitNonFatalErrors && exit_code != kExitConfiguration &&
             exit_code < 128) {
    streams.err << "talvorn: an unexpected failure ended the run (error " << exit_code << ")\n";
  }
  const bool completed = processed && (exit_code == kExitOk || exit_code == kExitNonFatalErrors);
  if (completed) out << "Process is complete!\n";
  if (completed && state.ErrorsOccurred) {
    out << "\nNon-fatal errors occurred!  See TALVORN.ERR for error message!\n\n";
  }
  for (const std::string& line : WrapLines(state.summary_after_screen, streams.width)) out << line << "\n";
  // A fatal report has named the file above, so it is not named twice.
  if (error_file && exit_code != kExitFatalReport) {
    streams.err << "talvorn: the problems are also in " << *error_file << "\n";
  }
  return exit_code;
}

}  // namespace talvorn
