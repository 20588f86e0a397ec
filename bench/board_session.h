#pragma once
// One run of the program on a board, wired as main wires it but with the benchmark's
// console and a fixed date, and with the run sequence's steps called one at a time so
// that each can be timed. The order of the steps is that of src/driver/run_sequence.cpp
// and must follow it when it changes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bench_console.h"
#include "child_report.h"
#include "app/list/list_state.h"
#include "platform/dos_files.h"
#include "screen/screen.h"

namespace talvorn::bench {

// The file seam, counting what the run does to names.
class CountingFiles : public DosFiles {
 public:
  using DosFiles::CreateRecords;
  using DosFiles::CreateText;
  std::optional<RecordFile> CreateRecords(std::string_view dos_name, size_t record_size, int& error) override;
  std::optional<TextWriter> CreateText(std::string_view dos_name, int& error) override;
  bool Erase(std::string_view dos_name) override;
  void EraseOrFail(std::string_view dos_name) override;
  void Rename(std::string_view from, std::string_view to) override;

  uint64_t creates = 0;
  uint64_t erases = 0;
  uint64_t renames = 0;
  // The process ends, as if killed, just before this rename (counted from 0).
  uint64_t end_at_rename = UINT64_MAX;
};

class BoardSession {
 public:
  // `root`: a board made by the sample board maker (TALVORN.CFG in root/TALVORN).
  BoardSession(const std::filesystem::path& root, BenchConsole::KeySource keys);

  BenchConsole console;
  Screen screen;
  CountingFiles files;
  ListState state;

  // Start-up, configuration, snapshot, conference list and the editor, each step timed
  // into `report`; the editor's keys are timed one by one. Throws std::runtime_error
  // when the run would end before processing.
  void OpenAndEdit(ChildReport& report);
  // Preflight, the updaters and the log, each timed.
  void Process(ChildReport& report);
  // Told the name of each part of processing before it begins ("JournalBegin", each
  // step, "JournalCommit").
  std::function<void(const char* part)> before_part;
  // The completion window and the end of the run.
  void Finish(ChildReport& report);

  // The whole program through RunTalvorn, as main runs it. Returns the exit code.
  int RunWhole();

  // TALVORN.ERR's text, or empty.
  std::string ErrorFileText() const;

 private:
  template <typename Step>
  void Timed(ChildReport& report, const std::string& name, Step&& step);
  std::filesystem::path root_;
};

}  // namespace talvorn::bench
