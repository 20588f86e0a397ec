#include "run/board_inspection.h"

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/bbs_layouts.h"
#include "bbsfiles/bbs_snapshot.h"
#include "bbsfiles/confdesc_rewrite.h"
#include "bbsfiles/message_files.h"
#include "bbsfiles/read_conference_list.h"
#include "bbsfiles/confdesc_layout.h"
#include "run/board_check_plan.h"
#include "run/board_in_use.h"
#include "run/configuration.h"
#include "run/board_lock.h"
#include "run/journal/recovery.h"
#include "run/journal/undo.h"
#include "run/path_report.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_files.h"
#include "model/numbering.h"
#include "model/own_file_names.h"
#include "platform/bytes.h"
#include "platform/failure.h"

namespace talvorn {
namespace {



std::string Upper(std::string_view text) { return UpperCaseCp437(text); }

class BoardCheck {
 public:
  BoardCheck(DosFiles& files, const std::string& command) : files_(files), command_(command) {}

  BoardInspection Run(const OwnFiles& own) {
    try {
      if (ReadSettings(own) && ReadBoard()) CheckLeftovers(own);
    } catch (const UnexpectedFailure& failure) {
      Said("Cannot read the board: " + std::string(failure.what()) + " (" + std::strerror(failure.code) + ")");
      found_.end = BoardInspection::End::kCannotRead;
    }
    return std::move(found_);
  }

 private:
  void Said(std::string text) { found_.lines.push_back({CheckLine::Kind::kSaid, std::move(text)}); }
  // The check ends here, saying why; false.
  bool CannotRead(const std::string& why) {
    Said("Cannot read the board: " + why);
    found_.end = BoardInspection::End::kCannotRead;
    return false;
  }
  void Problem(const std::string& text) {
    ++found_.problems;
    said_.push_back(Upper(text));
    found_.lines.push_back({CheckLine::Kind::kProblem, text});
  }

  // Whether a problem said already names `name`.
  bool Said(std::string_view name) const {
    const std::string upper = Upper(name);
    for (const std::string& text : said_) {
      if (text.find(upper) != std::string::npos) return true;
    }
    return false;
  }
  void Info(const std::string& text) { found_.lines.push_back({CheckLine::Kind::kInfo, text}); }
  // Worth knowing, but a run processes it as it is: no problem.
  void Note(const std::string& text) { found_.lines.push_back({CheckLine::Kind::kNote, text}); }

  // False when the board cannot be checked (said).
  bool ReadSettings(const OwnFiles& own) {
    const std::string& file_name = own.configuration;
    files_.DeclareOwnFiles(own.Names());
    int error = 0;
    std::optional<TextReader> reader = files_.OpenText(file_name, error);
    if (!reader) {
      Said(MissingConfigurationMessage(files_, own, error));
      found_.end = BoardInspection::End::kCannotRead;
      return false;
    }
    const auto host = files_.Resolve(file_name);
    Said("TALVORN.CFG: " + (host ? host->string() : file_name));
    const std::vector<ConfigurationWarning> warnings =
        ReadConfigurationLines(*reader, settings_, files_.drives());
    reader->Close();
    // Names without a drive letter lie on the board, as in a run.
    files_.SetBoard(settings_.WildCatDir, own.Names());
    for (const ConfigurationWarning& warning : warnings) {
      Problem("TALVORN.CFG line " + std::to_string(warning.line_number) + ": " + warning.message + ": " +
              warning.line);
    }

    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const auto host = files_.drives().Mapped(letter);
      if (!host) continue;
      const std::string drive = std::string(1, letter) + ":\\";
      const bool present = files_.DirectoryExists(drive);
      Info("Drive " + std::string(1, letter) + ": -> " + host->string() + (present ? "" : ": does not exist"));
      if (!present) Problem("the directory of drive " + std::string(1, letter) + ": (" + host->string() + ") does not exist");
    }
    const Settings& s = settings_;
    if (s.WildCatGiven) Info("WILDCAT " + ReportDirectory(files_, s.WildCatDir).Text());
    if (s.UseWildMail || s.UseWildMail3) {
      Info(std::string(s.UseWildMail ? "WILDMAIL " : "WILDMAIL3 ") + ReportDirectory(files_, s.WildMailDir).Text());
    }
    if (s.UseGoMail) Info("GOMAIL " + ReportDirectory(files_, s.GoMailDir).Text());
    if (s.UseAreasFile) Info("AREASFILE " + ReportFile(files_, s.AreasListFile).Text());
    if (s.UseTNetFile) Info("TNETFILE " + ReportFile(files_, s.TNetListFile).Text());

    // Before anything else: a start finishes an unfinished journal before it looks at
    // the board, and the board may not be whole until then.
    if (s.WildCatGiven && files_.DirectoryExists(s.WildCatDir)) {
      const BoardLock lock = LockBoard(files_, s.WildCatDir, true);
      // Another copy of Talvorn holds the board: what it is doing is no state to judge.
      if (lock.refused && lock.refused->cause == StopCause::kBoardInUse) {
        Said(lock.refused->problem.message + "; the board is not checked while it runs.");
        found_.end = BoardInspection::End::kInUse;
        return false;
      }
      const JournalStatus journals = InspectJournals(files_, s.WildCatDir);
      journals_waiting_ = !journals.unfinished.empty() || !journals.untrusted.empty();
      for (const std::string& unfinished : journals.unfinished) {
        Problem("unfinished on this board: " + s.WildCatDir + unfinished +
                "; starting " + command_ + " (or " + command_ + " --undo) finishes it before anything else");
      }
      for (const std::string& blocked : journals.blocked) {
        Problem("changed since the interrupted run, so a start will put nothing back: " + blocked);
      }
      for (const UntrustedJournal& journal : journals.untrusted) {
        Problem("not a journal Talvorn can trust, left as it is: " + ReportFile(files_, journal.file).Text() + " (" +
                journal.why + "); Talvorn will not start on this board until it is moved away");
      }
    }
    const std::optional<UnexpectedFailure> unreadable =
        CheckSettings(settings_, files_, [&](const ConfigurationFailure& failure) {
          Problem(failure.path ? failure.message + "  " + failure.path->Text() : failure.message);
        });
    if (unreadable) Problem(std::string("cannot read a list file: ") + unreadable->what());
    if (!s.WildCatGiven) return CannotRead("TALVORN.CFG names no WILDCAT directory");
    return true;
  }

  // The first `bytes` bytes of a file the board cannot do without, also in `kept`; none
  // when it cannot be read (said).
  std::optional<DosFiles::FileStart> ReadRequired(const std::string& name, size_t bytes,
                                                  std::optional<DosFiles::FileStart>& kept) {
    int error = 0;
    std::optional<DosFiles::FileStart> start = files_.ReadFileStart(name, bytes, &error);
    kept = start;
    if (!start) {
      const PathReport report = ReportFile(files_, name);
      CannotRead(report.found() ? report.Text() + ": " + std::strerror(error) : report.Text());
      return std::nullopt;
    }
    return *start;
  }

  // A file a run opens, read here only for its size and first record; a problem when
  // missing or shorter than that record. What was read goes to `kept`, for the run's
  // plan, which reads none of it again.
  std::optional<DosFiles::FileStart> ReadNeeded(const std::string& name, size_t bytes, std::string_view what,
                                                std::optional<DosFiles::FileStart>* kept = nullptr) {
    int error = 0;
    std::optional<DosFiles::FileStart> start = files_.ReadFileStart(name, bytes, &error);
    if (kept != nullptr) *kept = start;
    if (!start) {
      const PathReport report = ReportFile(files_, name);
      Problem(std::string(what) + ": " + report.Text() + (report.found() ? std::string(": ") + std::strerror(error) : ""));
      return std::nullopt;
    }
    if (start->bytes.size() < bytes) {
      Problem(std::string(what) + ": " + name + " holds " + std::to_string(start->size) + " bytes, less than one " +
              std::to_string(bytes) + "-byte record");
      return std::nullopt;
    }
    return start;
  }

  // False when the board cannot be read (said).
  bool ReadBoard() {
    const std::string& wildcat = settings_.WildCatDir;
    const std::string makewild_name = wildcat + "MAKEWILD.DAT";
    if (!ReadRequired(makewild_name, makewild::kRecordSize, read_.makewild)) return false;
    const DosFiles::FileStart& makewild = *read_.makewild;
    if (makewild.bytes.size() < makewild::kRecordSize) {
      return CannotRead(makewild_name + " holds " + std::to_string(makewild.size) + " bytes, less than one record");
    }
    const uint16_t count = ConferenceCount(makewild.bytes);
    const std::string user_path = UserPath(makewild.bytes);
    const std::string node_path = NodeInfoPath(makewild.bytes);
    Info("ALLUSERS.DAT directory (from MAKEWILD.DAT) " + ReportDirectory(files_, user_path).Text());
    Info("NODEINFO.DAT directory (from MAKEWILD.DAT) " + ReportDirectory(files_, node_path).Text());
    if (count > allusers::kMaxConferences) {
      Problem("MAKEWILD.DAT holds " + std::to_string(count) + " conferences; at most " +
              std::to_string(allusers::kMaxConferences) + " can be processed");
    }

    const std::string confdesc_name = wildcat + "CONFDESC.DAT";
    const size_t confdesc_limit = (allusers::kMaxConferences + 1) * confdesc::kRecordSize;
    if (!ReadRequired(confdesc_name, confdesc_limit, read_.confdesc)) return false;
    const DosFiles::FileStart& confdesc = *read_.confdesc;
    const uint64_t records = confdesc.size / confdesc::kRecordSize;
    if (confdesc.size % confdesc::kRecordSize != 0) {
      Problem("CONFDESC.DAT: " + std::to_string(confdesc.size) + " bytes are not a whole number of " +
              std::to_string(confdesc::kRecordSize) + "-byte records");
    }
    if (records < count) {
      Problem(ConferencesWithoutRecord(count, records));
    } else if (records != count) {
      Problem("MAKEWILD.DAT counts " + std::to_string(count) + " conferences, CONFDESC.DAT holds " +
              std::to_string(records));
    }
    if (records > allusers::kMaxConferences) {
      Problem("CONFDESC.DAT holds " + std::to_string(records) + " conferences; at most " +
              std::to_string(allusers::kMaxConferences) + " can be processed");
    }
    for (uint64_t k = 0; k < records && (k + 1) * confdesc::kRecordSize <= confdesc.bytes.size(); ++k) {
      const std::span<const uint8_t> record(confdesc.bytes.data() + k * confdesc::kRecordSize, confdesc::kRecordSize);
      conferences_.push_back(ConferenceFromRecord(record, static_cast<uint16_t>(k)));
    }

    CheckInUse(makewild.bytes);
    ReadNeeded(node_path + "NODEINFO.DAT", nodeinfo::kRecordSize, "NODEINFO.DAT", &read_.node_info);
    ReadNeeded(wildcat + "SECLEVEL.DAT", seclevel::kRecordSize, "SECLEVEL.DAT");
    CheckUserFile(user_path, count);
    CheckMessageFiles();
    CheckConferenceLines();
    Info("Board: " + std::to_string(conferences_.size()) + " conferences, " + std::to_string(users_) +
         " user records.");
    return true;
  }

  // A node still up: a run would refuse to start, in these words.
  void CheckInUse(std::span<const uint8_t> makewild_record) {
    const BoardUse use =
        LookForBoardUse(files_, KnownBoardDirectories(settings_, makewild_record, conferences_));
    if (!use.unseen.empty()) Info(use.unseen);
    for (const std::string& line : HolderLines(use)) {
      Problem("the board is in use: " + line + "; " + kTakeTheNodeDown);
    }
  }

  void CheckUserFile(const std::string& user_path, uint16_t count) {
    const size_t expected = allusers::RecordLength(count);
    const auto user_file = ReadNeeded(user_path + "ALLUSERS.DAT", expected, "ALLUSERS.DAT", &read_.user_file);
    if (!user_file) return;
    const uint32_t stored = GetU32(user_file->bytes, allusers::kHeaderRecordLengthOffset);
    if (stored != expected) {
      Problem("ALLUSERS.DAT has records of " + std::to_string(stored) + " bytes; MAKEWILD.DAT's " +
              std::to_string(count) + " conferences make them " + std::to_string(expected));
    } else if (const uint64_t tail = user_file->size % expected; tail != 0) {
      // A BBS cut off while adding a user leaves one; the rules say what a run does.
      Note(user_path + "ALLUSERS.DAT ends in a " + std::to_string(tail) + "-byte partial record after " +
           std::to_string(user_file->size / expected) + " whole records of " + std::to_string(expected) +
           " bytes: a run that updates the file in place leaves it as it is; one that rebuilds it (when "
           "conferences go) does not copy it, and ALLUSERS.BKZ keeps it");
    }
    users_ = user_file->size / expected - 1;
  }

  // A conference's messages live in MSGnnn.DAT with its index MSGnnn.IX; a cleared
  // conference has none until the BBS writes the first message.
  void CheckMessageFiles() {
    std::map<std::string, std::vector<const ConferenceEntry*>> by_directory;
    for (const ConferenceEntry& entry : conferences_) by_directory[entry.MessagePath].push_back(&entry);
    for (const auto& [directory, entries] : by_directory) {
      const PathReport report = ReportDirectory(files_, directory);
      Info("Message directory " + report.Text() + " (" + std::to_string(entries.size()) + " conferences)");
      if (!report.found()) {
        Problem("message directory of " + std::to_string(entries.size()) + " conferences (first: " +
                std::to_string(entries.front()->OldNumber) + " " + entries.front()->Name + "): " + report.Text());
        continue;
      }
      message_directories_.push_back(directory);
      for (const ConferenceEntry* entry : entries) {
        if (entry->Name == kClearedConferenceName) continue;
        const auto names = ErasedMessageFiles(directory, entry->OldNumber);
        std::string missing;
        for (const std::string& name : {names[0], names[2]}) {
          if (files_.FileExists(name)) continue;
          missing += (missing.empty() ? "" : ", ") + Upper(name.substr(directory.size()));
        }
        if (!missing.empty()) {
          Problem("conference " + std::to_string(entry->OldNumber) + " (" + entry->Name + "): " + missing +
                  " missing in " + directory);
        }
      }
    }
  }

  // Lines of the mail and network programs' files that name conferences the board does
  // not have: a run would drop them.
  void CheckConferenceLines() {
    const Renumbering numbers(conferences_);
    const Settings& s = settings_;
    const std::string& mailer_dir = MailerDirectory(s);
    if (s.UpdateAreasBbs && (s.UseWildMail || s.UseWildMail3 || s.UseGoMail)) {
      CheckAreaFile(mailer_dir + "AREAS.BBS", numbers);
    }
    if (s.UseAreasFile) {
      for (const std::string& name : Listed(s.AreasListFile)) CheckAreaFile(name, numbers);
    }
    if (s.UseTNet) CheckKeywordLines(s.WildCatDir + "TNET.CFG", numbers, RewriteConfLine);
    if (s.UseTNetFile) {
      for (const std::string& name : Listed(s.TNetListFile)) CheckKeywordLines(name, numbers, RewriteConfLine);
    }
    if (s.WildCatGiven && files_.FileExists(s.WildCatDir + "TOMCAT.CFG")) {
      CheckKeywordLines(s.WildCatDir + "TOMCAT.CFG", numbers, RewriteShortnameLine);
    }
  }

  // The names a run rewrites; a list that will not open is already a problem of the settings.
  std::vector<std::string> Listed(const std::string& list_name) { return ReadListedNames(files_, list_name).names; }

  void NamesNoConference(const std::string& file, int line_number, const std::string& line) {
    Problem(file + " line " + std::to_string(line_number) + " names a conference the board does not have: " +
            std::string(TrimLine(line)));
  }

  void CheckAreaFile(const std::string& name, const Renumbering& numbers) {
    std::optional<TextReader> reader = files_.OpenText(name);
    if (!reader) return;  // already a problem of the settings
    std::string line;
    int line_number = 0;
    while (reader->ReadLine(line)) {
      // The first line is the mail program's own header.
      if (++line_number == 1) continue;
      if (RewriteAreaLine(line, numbers).kind == AreaLine::Kind::kDropped) NamesNoConference(name, line_number, line);
    }
  }

  void CheckKeywordLines(const std::string& name, const Renumbering& numbers,
                         KeywordLine (*rewrite)(std::string_view, const Renumbering&)) {
    std::optional<TextReader> reader = files_.OpenText(name);
    if (!reader) return;
    std::string line;
    int line_number = 0;
    while (reader->ReadLine(line)) {
      ++line_number;
      if (rewrite(line, numbers).kind == KeywordLine::Kind::kDropped) NamesNoConference(name, line_number, line);
    }
  }

  void Leftover(const std::string& dos_name) {
    Problem("left over from an interrupted run: " + ReportFile(files_, dos_name).Text());
  }

  // The run's own plan and its check before the first change, on a plan that gives
  // every conference another number.
  void CheckRunPlan(const OwnFiles& own) {
    // Until an interrupted run is put back the board is not the one a run would plan on:
    // its names and undo directories would all be said again as problems.
    if (journals_waiting_) {
      Info("A run's own check waits until the journal above is dealt with.");
      return;
    }
    BoardPlanCheck plan;
    try {
      plan = CheckBoardPlan(files_, settings_, own, read_);
    } catch (const UnexpectedFailure& failure) {
      Problem(std::string("a run would stop: ") + failure.what());
      return;
    }
    if (!plan.problems.empty() && plan.problems.front().failure) {
      Problem("a run would stop: " + plan.problems.front().message);
      return;
    }
    for (const std::string& name : plan.leftovers) {
      Problem("left over from an earlier run: " + ReportFile(files_, name).Text() +
              "; a run takes it aside with its undo data, and an undo puts it back");
    }
    constexpr std::string_view kOpening = "Error opening: ";
    for (const RunProblem& problem : plan.problems) {
      // A file the board's own checks found missing is not said twice.
      if (problem.message.starts_with(kOpening) && Said(std::string_view(problem.message).substr(kOpening.size()))) {
        continue;
      }
      std::string text = "a run would stop before its first change: " + problem.message;
      for (const std::string& note : problem.notes) text += "; " + note;
      Problem(text);
    }
  }

  void CheckLeftovers(const OwnFiles& own) {
    const Settings& s = settings_;
    CheckRunPlan(own);
    for (const std::string& entry : files_.ListNames(s.WildCatDir)) {
      // The program and its own files belong there when it is installed in that
      // directory; the last completed run's undo data is kept on purpose (talvorn --undo).
      if (!IsOwnFileName(entry) || IsOwnFixedFileName(entry)) continue;
      if (!IsUndoData(files_, s.WildCatDir, entry)) Leftover(s.WildCatDir + entry);
    }
  }

  DosFiles& files_;
  BoardInspection found_;
  Settings settings_;
  ConferenceList conferences_;
  std::vector<std::string> message_directories_;
  uint64_t users_ = 0;
  std::vector<std::string> said_;
  // What the board's own checks read, handed to the run's plan.
  BoardStarts read_;
  bool journals_waiting_ = false;
  std::string command_;
};

}  // namespace

BoardInspection InspectBoard(DosFiles& files, const OwnFiles& own, const std::string& command) {
  return BoardCheck(files, command).Run(own);
}

}  // namespace talvorn
