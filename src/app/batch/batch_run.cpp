#include "app/batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "app/ask_yes_no.h"
#include "app/batch/edit_script.h"
#include "app/exit_codes.h"
#include "app/error_file.h"
#include "app/batch/plain_progress.h"
#include "run/run_summary.h"
#include "run/session.h"
#include "platform/failure.h"
#include "platform/signal_guard.h"
#include "platform/visible_text.h"
#include "platform/system.h"
#include "screen/text_wrap.h"

namespace talvorn {
namespace {

// An edit file names at most a few thousand conferences; more is no edit file.
constexpr size_t kEditFileMost = 16 << 20;

// The edit file's text; none (with `why`) when it cannot be read.
std::optional<std::string> ReadEditFile(const BatchOptions& options, std::istream& in, std::string& why) {
  std::ostringstream text;
  if (options.edit_file == "-") {
    text << in.rdbuf();
    return text.str();
  }
  int error = 0;
  std::optional<std::string> whole = ReadWholeFile(options.edit_file, kEditFileMost, error);
  if (!whole) why = error == EISDIR ? "it is a directory" : error == EFBIG ? "it is too large for an edit file"
                                                                          : std::strerror(error);
  return whole;
}

// Lines that hold the board's names: a line break in a name is shown as its glyph, as
// the list shows it, and never breaks the line.
void PrintLines(const BatchStreams& streams, std::ostream& out, const std::vector<std::string>& lines) {
  static const TerminalCharset kUtf8 = TerminalCharset::Utf8();
  const TerminalCharset& charset = streams.charset != nullptr ? *streams.charset : kUtf8;
  for (const std::string& line : lines) out << charset.Unbroken(line) << "\n";
}

void SayBadLines(const BatchStreams& streams, const BatchOptions& options, const std::vector<EditScriptError>& errors) {
  const std::string file = options.edit_file == "-" ? "standard input" : options.edit_file;
  for (const EditScriptError& error : errors) {
    streams.err << "talvorn: " << file << " line " << error.line_number << ": " << error.why << "\n";
  }
  streams.err << "talvorn: nothing was changed.\n";
}


// Held while the run processes; one that came meanwhile ends the run once processing is
// done.
class HeldSignals {
 public:
  void Hold(bool held) {
    if (held && !guard_) guard_.emplace();
    if (!held && guard_) {
      if (pending_ == 0) pending_ = guard_->Release();
      guard_.reset();
    }
  }
  int pending() const { return pending_; }

 private:
  std::optional<SignalGuard> guard_;
  int pending_ = 0;
};

class BatchFrontEnd : public RunFrontEnd {
 public:
  BatchFrontEnd(BoardRun& run, const BatchOptions& options, const BatchStreams& streams, const EditScript& script)
      : run_(run), options_(options), streams_(streams), script_(script), progress_(streams.out, *this) {}

  void Problem(std::string_view message) override {
    errors_occurred = true;
    streams_.err << VisibleControlBytes(message) << "\n";
    if (!run_.write_nothing) error_file.Append(run_.files, run_.error_file, run_.today(), message);
  }
  void Stopped(std::string_view message) override { Problem(message); }
  void PutBack(bool, std::string_view said, std::string_view) override { message_after_run = said; }
  void Status(RunStatus) override {}
  void ConfigurationMissing(const std::string& message) override { message_after_run = message; }
  void ConfigurationFailed(const ConfigurationFailure& failure) override {
    if (failure.path) {
      Problem(failure.message + "  " + failure.path->Text());
    } else {
      streams_.err << failure.message << "\n";
    }
  }
  void ConfigurationWarned(const ConfigurationWarning& warning) override { Problem(warning.Text()); }
  void PuttingBack(std::string_view, size_t, size_t) override {}
  void PutBackEnded() override {}
  void BoardPutBack(const std::vector<std::string>&) override {}
  // The edit file's delete lines are refused, saying why.
  void DeletionsRefused() override {}
  RunEdit Edit(BoardRun& run) override;
  // The preview said, then the question (unless --yes or --dry-run): whether to process.
  RunEdit Confirm(const std::vector<std::string>& preview);
  Progress& StepProgress() override { return progress_; }
  void HoldSignals(bool held) override { signals.Hold(held); }
  void Note(std::string_view text) override { streams_.err << "talvorn: " << text << "\n"; }

  // Set as soon as Edit starts, so that RunBatch doesn't report the parse errors a second time.
  bool lines_checked = false;
  // Means that Edit asked for processing, not that it succeeded; RunBatch also looks at the exit
  // code.
  bool processed = false;
  bool errors_occurred = false;
  ErrorFile error_file;
  HeldSignals signals;
  // Said on standard error at the end (where TALVORN.CFG was looked for, that the
  // board was put back).
  std::string message_after_run;

 private:
  BoardRun& run_;
  const BatchOptions& options_;
  const BatchStreams& streams_;
  const EditScript& script_;
  PlainProgress progress_;
};

RunEdit BatchFrontEnd::Edit(BoardRun& run) {
  std::ostream& out = streams_.out;
  // Every bad line at once, those that need the board's count among them.
  lines_checked = true;
  const int count = std::min<int>(run.NewConferenceCount, static_cast<int>(run.conferences.size()));
  const std::vector<EditScriptError> errors = AllEditErrors(script_, count);
  if (!errors.empty()) {
    SayBadLines(streams_, options_, errors);
    return RunEdit::kRefused;
  }
  const ApplyResult applied =
      ApplyEditScript(script_, run.conferences, run.tag_list, run.NewConferenceCount, run.DeletionsAllowed);
  if (applied.deletions_refused) {
    streams_.err << "talvorn: too little disk space beside ALLUSERS.DAT to delete conferences"
                    " (\"Insufficient Disk Space to allow conference DELETIONS\"); nothing was changed.\n";
    return RunEdit::kRefused;
  }
  if (!applied.changes) {
    out << "The edit file changes nothing; nothing was processed.\n";
    return RunEdit::kUnchanged;
  }
  return RunEdit::kProcess;
}

RunEdit BatchFrontEnd::Confirm(const std::vector<std::string>& preview) {
  std::ostream& out = streams_.out;
  PrintLines(streams_, out, WrapLines(preview, streams_.width));
  out << "\n";
  if (options_.dry_run) {
    out << "--dry-run: nothing was changed.\n";
    return RunEdit::kLeft;
  }
  if (!options_.yes) {
    // Standard input that held the edit file has no answer left in it.
    const bool can_ask = streams_.terminal && options_.edit_file != "-";
    // On the terminal, never into the preview a script may be keeping.
    out.flush();
    switch (AskYesNoOnTerminal("Process these changes?", streams_.in, streams_.err, can_ask)) {
      case Answer::kNoTerminal:
        streams_.err << "talvorn: no terminal to ask on; add --yes to process without asking."
                        " Nothing was changed.\n";
        return RunEdit::kRefused;
      case Answer::kNo:
        out << "Nothing was changed.\n";
        return RunEdit::kLeft;
      case Answer::kYes:
        break;
    }
  }
  processed = true;
  return RunEdit::kProcess;
}

// The session's stages with one plan: the preview shows the plan that is processed.
StageEnd RunStages(Session& session, BatchFrontEnd& front) {
  if (std::optional<StageEnd> end = session.Open()) return std::move(*end);
  if (std::optional<StageEnd> end = session.Read()) return std::move(*end);
  if (std::optional<StageEnd> end = Session::EndOfEdit(session.Edit())) return std::move(*end);
  PlannedEdits planned = session.PlanEdits();
  if (std::optional<StageEnd> end = Session::EndOfEdit(front.Confirm(session.Preview(planned)))) {
    return std::move(*end);
  }
  return session.Process(planned);
}

// The process keeps only the low byte of its exit code, and the error's own number would
// read as another outcome: it goes into the message, and the exit code says "unexpected".
int UnexpectedExitCode(int) { return kExitUnexpectedFailure; }

}  // namespace

int RunBatch(BoardRun& run, const BatchOptions& options, const BatchStreams& streams) {
  std::string why;
  const std::optional<std::string> text = ReadEditFile(options, streams.in, why);
  if (!text) {
    streams.err << "talvorn: cannot read the edit file " << options.edit_file << ": " << why << ".\n";
    return kExitConfiguration;
  }
  std::istringstream lines(*text);
  const EditScript script = ParseEditScript(lines);

  std::ostream& out = streams.out;
  run.write_nothing = options.dry_run;
  BatchFrontEnd front(run, options, streams, script);
  Session session(run, front);
  int exit_code = kExitOk;
  std::string failure_said;
  const auto failed = [&](const UnexpectedFailure& failure) {
    exit_code = UnexpectedExitCode(failure.code);
    failure_said = std::string(failure.what()) + " (error " + std::to_string(failure.code) + ")";
  };
  try {
    const StageEnd ended = RunStages(session, front);
    switch (ended.end) {
      case RunEnd::kFailed:
        failed(*ended.failure);
        break;
      case RunEnd::kNoConfiguration:
      case RunEnd::kRefused:
        exit_code = kExitConfiguration;
        break;
      case RunEnd::kStopped:
        exit_code = ended.cause == StopCause::kBoardInUse ? kExitBoardInUse : kExitFatalReport;
        break;
      case RunEnd::kBoardInUse:
        exit_code = kExitBoardInUse;
        break;
      case RunEnd::kNotProcessed:
        exit_code = front.errors_occurred ? kExitNonFatalErrors : kExitOk;
        if (front.signals.pending() != 0) exit_code = 128 + front.signals.pending();
        break;
      case RunEnd::kProcessed:
        // A signal held while the run processed does not make a completed run a failed
        // one: the board is reorganised, and a script must learn that.
        exit_code = front.errors_occurred ? kExitNonFatalErrors : kExitOk;
        break;
    }
  } catch (const UnexpectedFailure& failure) {
    failed(failure);
  } catch (const std::bad_alloc&) {
    exit_code = UnexpectedExitCode(kOutOfMemory);
    failure_said = "out of memory (error " + std::to_string(kOutOfMemory) + ")";
  }
  out.flush();

  // The run stopped before the board was read: the lines that need no board are said
  // all the same.
  if (!front.lines_checked && !script.errors.empty()) SayBadLines(streams, options, script.errors);
  if (!front.message_after_run.empty()) streams.err << front.message_after_run << "\n";
  const std::optional<std::string> error_file = front.error_file.Written(run.files, run.error_file);
  if (front.processed && front.signals.pending() != 0 && exit_code < 128) {
    streams.err << "talvorn: " << SignalName(front.signals.pending())
                << " came during processing; the run completed.\n";
  }
  if (exit_code == kExitBoardInUse) {
    streams.err << "talvorn: nothing was changed.\n";
  } else if (exit_code == kExitFatalReport) {
    streams.err << "talvorn: the run stopped"
                << (error_file ? "; see " + *error_file + " for error message!" : std::string(".")) << "\n";
  } else if (exit_code == kExitBoardInUse) {
    streams.err << "talvorn: nothing was changed.\n";
  } else if (!failure_said.empty()) {
    streams.err << "talvorn: an unexpected failure ended the run: " << failure_said << "\n";
  }
  const bool completed = front.processed && (exit_code == kExitOk || exit_code == kExitNonFatalErrors);
  if (completed) out << "Process is complete!\n";
  if (completed && front.errors_occurred) {
    out << "\nNon-fatal errors occurred!  See TALVORN.ERR for error message!\n\n";
  }
  PrintLines(streams, out, WrapLines(run.summary, streams.width, {UndoCommandLine(run.command)}));
  if (error_file && exit_code != kExitFatalReport) {
    streams.err << "talvorn: the problems are also in " << *error_file << "\n";
  }
  return exit_code;
}

}  // namespace talvorn
