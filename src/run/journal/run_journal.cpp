#include "run/journal/run_journal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <random>
#include <set>
#include <utility>

#include "model/own_file_names.h"
#include "model/plan_routes.h"
#include "model/processing_step.h"
#include "platform/content_hash.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "run/journal/aside_directories.h"
#include "run/journal/journal_record.h"
#include "run/journal/journal_trust.h"
#include "run/journal/put_back.h"

namespace talvorn {

using namespace journal;

namespace {

uint64_t NewRunId() {
  std::random_device random;
  const uint64_t id = (uint64_t{random()} << 32) ^ random() ^ static_cast<uint64_t>(std::time(nullptr));
  return id == 0 ? 1 : id;
}

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Why an original could not be read, with the system's reason: asked again here, as
// the reads made side by side keep their reasons to themselves.
[[noreturn]] void ThrowUnreadable(const DosFiles& files, std::string_view name, bool whole) {
  const FailureSite site = whole ? FailureSite::kRead : FailureSite::kOpen;
  int error = 0;
  const bool read =
      whole ? files.FullContentOf(name, &error).has_value() : files.FingerprintOf(name, false, &error).has_value();
  if (error != 0) ThrowSystemFailure(error, site, std::string(name));
  if (!files.EntryExists(name)) ThrowSystemFailure(ENOENT, site, std::string(name));
  // Read this time, or no regular file: no system call failed to give a reason.
  const char* why = read ? " (it could not be read the first time)" : ": it is no regular file";
  ThrowRuntimeFailure(kDiskReadError, site, std::string(name) + why);
}

}  // namespace

// Hears of each file the run writes, and records it before the file takes a board name.
class RunJournal::Recorder : public WriteRecorder {
 public:
  explicit Recorder(RunJournal& journal) : journal_(journal) {}

  void Written(std::string_view dos_name, uint64_t size, const std::optional<ContentHash>& hash) noexcept override {
    if (failure_) return;
    try {
      if (!hash) {
        ThrowRuntimeFailure(kDiskWriteError, FailureSite::kWrite,
                            std::string(dos_name) + ": written out of order, so it could not be recognised again");
      }
      journal_.AppendLine(WrittenLine("wrote", size, *hash, dos_name));
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void RenamingWritten(std::string_view) override { ThrowIfFailed(); }

  // What kept a file from its record, now that the run can stop for it.
  void ThrowIfFailed() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  RunJournal& journal_;
  std::exception_ptr failure_;
};

RunJournal::RunJournal(DosFiles& files, std::string wildcat_dir, std::string journal_name)
    : files_(files), wildcat_dir_(std::move(wildcat_dir)), journal_name_(std::move(journal_name)) {}

RunJournal::RunJournal(RunJournal&& other) noexcept
    : files_(other.files_),
      wildcat_dir_(std::move(other.wildcat_dir_)),
      journal_name_(std::move(other.journal_name_)),
      last_sum_(other.last_sum_),
      writer_(std::move(other.writer_)),
      names_(std::move(other.names_)),
      aside_dirs_(std::move(other.aside_dirs_)),
      original_ids_(std::move(other.original_ids_)),
      as_read_(std::move(other.as_read_)) {
  other.writer_.reset();
}

RunJournal::~RunJournal() {
  if (recorder_) files_.StopRecordingWrites();
}

void RunJournal::RecordWrites() {
  recorder_ = std::make_unique<Recorder>(*this);
  files_.RecordWrites(*recorder_);
}

void RunJournal::ThrowIfWriteUnrecorded() const {
  if (recorder_) recorder_->ThrowIfFailed();
}

void RunJournal::StopRecordingWrites() {
  if (!recorder_) return;
  files_.StopRecordingWrites();
  recorder_.reset();
}

void RunJournal::AppendLine(std::string_view content, bool flush) {
  if (!writer_) {
    int error = 0;
    writer_ = files_.AppendText(journal_name_, error);
    if (!writer_) ThrowSystemFailure(error, FailureSite::kOpen, journal_name_);
    writer_->DeferSyncsTo(nullptr);  // each line is on the disk before the run goes on
  }
  uint64_t sum = last_sum_;
  const std::string line = Sealed(content, sum);
  try {
    writer_->WriteLine(line);
    if (flush) writer_->Sync();
  } catch (...) {
    // A writer that failed writes nothing more: the next line opens the journal anew.
    writer_.reset();
    throw;
  }
  last_sum_ = sum;
}

RunJournal RunJournal::Begin(DosFiles& files, const std::string& wildcat_dir, const Plan& plan) {
  RunJournal journal(files, wildcat_dir, wildcat_dir + JournalName(LetterOf(plan.aside_directory)));
  uint64_t sequence = 1;
  for (const JournalRecord& record : ReadJournals(files, wildcat_dir, nullptr)) {
    sequence = std::max(sequence, record.sequence + 1);
  }
  const uint64_t run_id = NewRunId();
  // Written whole under another name first: a journal under its own name is complete,
  // whatever a power failure kept of a file not yet flushed.
  const std::string unfinished = wildcat_dir + kUnfinishedJournalName;
  // A link or a directory of that name is left alone: the creation below fails on it.
  const bool in_the_way = files.EntryExists(unfinished) && !files.IsPlainFile(unfinished);
  if (!in_the_way && files.EntryExists(unfinished)) files.EraseOrFail(unfinished);
  int error = 0;
  std::optional<TextWriter> writer = files.CreateText(unfinished, error);
  if (!writer) {
    ThrowSystemFailure(error, FailureSite::kOpen,
                       unfinished + (in_the_way ? " (a link or a directory where a journal goes)" : ""));
  }
  // Whatever stops the journal before its first change takes it away again.
  struct Unmade {
    DosFiles& files;
    const std::string& name;
    bool done = false;
    ~Unmade() {
      if (done) return;
      try {
        if (files.FileExists(name)) files.Erase(name);
      } catch (...) {
      }
    }
  } unmade{files, unfinished};
  uint64_t sum = FirstSum(3);
  writer->WriteLine(std::string(kHeader));
  writer->WriteLine(Sealed("run " + Hex(run_id), sum));
  writer->WriteLine(Sealed("sequence " + std::to_string(sequence), sum));
  writer->WriteLine(Sealed("begun " + std::to_string(NowNs()), sum));
  std::string line = "aside ";
  AppendEncoded(line, plan.aside_directory);
  writer->WriteLine(Sealed(line, sum));
  const std::vector<std::string> aside_dirs = AsideDirectoriesOf(plan);
  for (const std::string& directory : aside_dirs) {
    line.assign("asidedir ");
    AppendEncoded(line, directory);
    writer->WriteLine(Sealed(line, sum));
  }

  // The plan's names, each once; those present now are the originals, followed along
  // the names the steps will give them.
  const std::vector<uint32_t>& first = FirstOfEachName(plan);
  const std::vector<PlannedFile>& planned = plan.files;
  std::vector<uint8_t> present(planned.size(), 0);  // 0 not asked, 1 absent, 2 present
  const auto is_present = [&](uint32_t entry) {
    if (present[entry] == 0) present[entry] = files.FileExists(planned[entry].name) ? 2 : 1;
    return present[entry] == 2;
  };
  std::vector<std::vector<std::string>> routes(planned.size());
  for (FileRoute& route : TraceRoutes(plan, first, is_present)) routes[route.entry] = std::move(route.names);
  // Per first name: bit 1 once taken as an original, bit 2 once made.
  std::vector<uint8_t> taken(planned.size(), 0);
  std::vector<uint32_t> made;
  // A name the run puts a file under and then takes it away from again is only ever the
  // run's (a temporary name); the board reads the others.
  std::vector<uint32_t> last_in(planned.size(), 0);
  std::vector<uint32_t> last_out(planned.size(), 0);
  std::vector<uint32_t> originals;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    const PlannedFile& file = planned[i];
    const uint32_t name = first[i];
    if (file.use == FileUse::kCreate || file.use == FileUse::kRenameTo) {
      if (!(std::exchange(taken[name], taken[name] | 2) & 2)) made.push_back(i);
      last_in[name] = i + 1;
    }
    if (file.use == FileUse::kRenameFrom || file.use == FileUse::kMoveAside || file.use == FileUse::kErase) {
      last_out[name] = i + 1;
    }
    if (!ChangesName(file.use) || (taken[name] & 1) || !is_present(name)) continue;
    taken[name] |= 1;
    originals.push_back(name);
  }
  // Thousands of files, each opened and read: side by side where the machine can.
  std::vector<std::string_view> original_names;
  original_names.reserve(originals.size());
  for (const uint32_t name : originals) original_names.push_back(planned[name].name);
  const std::vector<std::optional<DosFiles::FileFingerprint>> prints = files.FingerprintsOf(original_names);
  // Two originals the fingerprint cannot tell apart are told apart by all their bytes.
  std::map<std::pair<uint64_t, uint64_t>, size_t> alike;
  for (size_t k = 0; k < originals.size(); ++k) {
    // A file the journal could not recognise again could not be put back: the run stops
    // before its first change.
    if (!prints[k]) ThrowUnreadable(files, original_names[k], false);
    ++alike[{prints[k]->size, prints[k]->content}];
  }
  for (size_t k = 0; k < originals.size(); ++k) {
    const uint32_t name = originals[k];
    const DosFiles::FileFingerprint& print = *prints[k];
    std::optional<ContentHash> full;
    if (alike[{print.size, print.content}] > 1) {
      full = files.FullContentOf(original_names[k]);
      if (!full) ThrowUnreadable(files, original_names[k], true);
    }
    const PlannedFile& original = planned[name];
    // Thousands of lines: each is made in one buffer.
    line.assign("original ");
    line += std::to_string(print.size);
    line += ' ';
    line += Hex(print.content);
    line += ' ';
    line += full ? full->Hex() : std::string("-");
    line += ' ';
    AppendEncoded(line, original.name);
    line += '\t';
    AppendEncoded(line, original.host_name.empty() ? original.name.substr(NameStart(original.name)) : original.host_name);
    for (const std::string& step : routes[name]) {
      line += '\t';
      AppendEncoded(line, step);
    }
    writer->WriteLine(Sealed(line, sum));
    journal.original_ids_.emplace(print.id, k);
    journal.as_read_.push_back(
        {routes[name].empty() ? std::string(original.name) : routes[name].back(), print, full});
    journal.names_.emplace_back(original.name);
  }
  for (const uint32_t i : made) {
    line.assign(last_out[first[i]] > last_in[first[i]] ? "made t " : "made b ");
    AppendEncoded(line, planned[i].name);
    writer->WriteLine(Sealed(line, sum));
    if (!(taken[first[i]] & 1)) journal.names_.emplace_back(planned[i].name);
  }
  writer->WriteLine(Sealed("ready", sum));
  writer->Sync();
  writer->Close();
  files.Rename(unfinished, journal.journal_name_);
  unmade.done = true;
  files.SyncDirectoryOf(journal.journal_name_);
  journal.last_sum_ = sum;
  journal.aside_dirs_ = aside_dirs;
  // The run's own directories, new and marked as its own, on the disk before anything
  // goes into them.
  for (const std::string& directory : aside_dirs) MakeAsideDirectory(files, run_id, directory);
  std::set<std::string> parents;
  for (const std::string& directory : aside_dirs) {
    files.SyncDirectoryOf(NameIn(directory));
    if (parents.insert(UpperCaseCp437(DirectoryOf(directory))).second) files.SyncDirectoryOf(directory);
  }
  // Open for the run's lines from here on, each flushed where it is written.
  journal.writer_ = files.AppendText(journal.journal_name_, error);
  if (!journal.writer_) ThrowSystemFailure(error, FailureSite::kOpen, journal.journal_name_);
  journal.writer_->DeferSyncsTo(nullptr);
  return journal;
}

void RunJournal::StepBegins(const char* step_name) { AppendLine(std::string("step ") + step_name); }

MaybeStop RunJournal::CheckOriginalsUnchanged() {
  std::vector<std::string_view> names;
  names.reserve(as_read_.size());
  for (const OriginalAsRead& original : as_read_) names.push_back(original.last_name);
  const std::vector<std::optional<DosFiles::FileFingerprint>> prints = files_.FingerprintsOf(names);
  for (size_t k = 0; k < as_read_.size(); ++k) {
    const OriginalAsRead& original = as_read_[k];
    bool same = prints[k] && prints[k]->SameContent(original.print);
    if (same && original.full) same = files_.FullContentOf(original.last_name) == original.full;
    if (!same) {
      return StepStop{"Changed by another program while the run was under way: " + original.last_name +
                      " (the board is put back with what that program wrote; take the node down, then start "
                      "Talvorn again)"};
    }
  }
  return {};
}

Restoration RunJournal::RollBack(const PutBackProgress& progress) {
  // This process saw every byte it wrote, recorded in the journal or not (a write that
  // failed for a full disk, say): those files are the run's by their content.
  const std::vector<WrittenFiles::Fact> written = files_.WrittenSoFar();
  StopRecordingWrites();
  writer_.reset();
  files_.DropDeferredSyncs();
  std::optional<JournalRecord> record = ReadJournal(files_, journal_name_);
  if (!record || !record->why_untrusted.empty() || record->committed) return {};
  for (const WrittenFiles::Fact& fact : written) record->written.push_back({fact.size, fact.hash, fact.dos_name});
  std::map<size_t, DosFiles::FileIdentity> known;
  for (const auto& [id, k] : original_ids_) known.emplace(k, id);
  return PutBackNow(files_, *record, PutBack::Mode::kRollBack, progress, std::move(known));
}

}  // namespace talvorn
