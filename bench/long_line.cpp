/*
 * Makes a sparse area file holding one huge line, runs only the mailer files step on it, and
 * reports the time, the peak memory and the size written. The run state is filled in by hand, with
 * no configuration file and no editor. The peak belongs to the whole process, so the figure means
 * something only when the phase has a process to itself.
 */
#include "long_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/list/list_state.h"
#include "app/list/status_progress.h"
#include "mailers/mailer_files.h"
#include "model/conference_list.h"
#include "platform/dos_files.h"
#include "screen/screen.h"
#include "screen/scripted_console.h"

namespace talvorn::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only the 7 characters of `start` are written; ftruncate then extends the file with a hole that
// reads as zero bytes. No line end is among them, so the whole file is one line. With `bytes`
// below 7 the start itself would be cut.
void MakeSparseLine(const fs::path& path, uint64_t bytes) {
  const std::string start = "1 AREA ";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  const bool written = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  ::close(fd);
  // Checked after the close, so a failure does not leak the descriptor.
  if (!written) throw std::runtime_error(path.string() + ": cannot be made");
}

}  // namespace

ChildReport LongLinePhase(const fs::path& root, uint64_t bytes) {
  ChildReport report;
  const fs::path dir = root / "WILDMAIL";
  fs::create_directories(dir);
  MakeSparseLine(dir / "AREAS.BBS", bytes);

  ScriptedConsole console;
  Screen screen(console);
  DosFiles files;
  // The DOS paths set below start with C:, so the drive has to be mapped to `root` before they are
  // used.
  files.drives().Map('C', root);
  ListState state(screen, files);
  state.run.error_file = (root / "TALVORN.ERR").string();
  state.run.settings.WildMailDir = "C:\\WILDMAIL\\";
  state.run.settings.UseWildMail3 = true;
  state.run.settings.UpdateAreasBbs = true;
  state.run.settings.SortAreas = true;
  for (uint16_t n = 0; n < 10; ++n) {
    ConferenceEntry entry;
    entry.OldNumber = n;
    entry.Name = "Conference " + std::to_string(n);
    entry.MessagePath = "C:\\MSGS\\";
    state.run.conferences.push_back(entry);
  }

  const auto start = Clock::now();
  // Planning falls inside the timed span, so the UpdateMailerFiles figure includes it.
  const PlanMade made = MakePlan(state.run);
  if (made.refused) throw std::runtime_error("no plan: " + made.refused->message);
  const Plan* plan = made.plan.get();
  StatusWindowProgress progress(state);
  if (MaybeStop stop = MailerFilesStep().Run(*plan, files, progress)) throw std::runtime_error(stop->message);
  report.Step("UpdateMailerFiles", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  report.Set("peak_kib", static_cast<double>(PeakResidentKiB()));
  report.Set("line_bytes", static_cast<double>(bytes));
  // The one line, then CR LF.
  report.Set("written_bytes", static_cast<double>(fs::file_size(dir / "AREAS.BBS")));
  fs::remove_all(dir);
  return report;
}

}  // namespace talvorn::bench
