#pragma once
// A DosFiles that tells a test of every opening, change and flush of a board file before
// it is made, and can keep a list of them; it builds for Windows as for Linux.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace talvorn::testing {

class WatchedFiles : public DosFiles {
 public:
  enum class Op {
    kOpenRecords,
    kCreateRecords,
    kOpenText,
    kCreateText,
    kAppendText,
    kErase,
    kEraseOrFail,
    kRename,
    kSyncDirectory,
  };
  struct Call {
    Op op;
    std::string name;
    std::string to;  // the new name of a rename
  };

  // Called before each operation; it may throw (the operation fails as the system would
  // make it fail), change the board or end the process.
  std::function<void(const Call&)> before;
  // While set, every operation is kept in `calls`.
  bool recording = false;
  std::vector<Call> calls;

  using DosFiles::AppendText;
  using DosFiles::CreateRecords;
  using DosFiles::CreateText;
  using DosFiles::OpenRecords;
  using DosFiles::OpenText;
  std::optional<RecordFile> OpenRecords(std::string_view name, size_t record_size, int& error) override {
    Note({Op::kOpenRecords, std::string(name), {}});
    return DosFiles::OpenRecords(name, record_size, error);
  }
  std::optional<RecordFile> CreateRecords(std::string_view name, size_t record_size, int& error) override {
    Note({Op::kCreateRecords, std::string(name), {}});
    return DosFiles::CreateRecords(name, record_size, error);
  }
  std::optional<TextReader> OpenText(std::string_view name, int& error) override {
    Note({Op::kOpenText, std::string(name), {}});
    return DosFiles::OpenText(name, error);
  }
  std::optional<TextWriter> CreateText(std::string_view name, int& error) override {
    Note({Op::kCreateText, std::string(name), {}});
    return DosFiles::CreateText(name, error);
  }
  std::optional<TextWriter> AppendText(std::string_view name, int& error) override {
    Note({Op::kAppendText, std::string(name), {}});
    return DosFiles::AppendText(name, error);
  }
  bool Erase(std::string_view name) override {
    Note({Op::kErase, std::string(name), {}});
    return DosFiles::Erase(name);
  }
  void EraseOrFail(std::string_view name) override {
    Note({Op::kEraseOrFail, std::string(name), {}});
    DosFiles::EraseOrFail(name);
  }
  void Rename(std::string_view from, std::string_view to) override {
    Note({Op::kRename, std::string(from), std::string(to)});
    DosFiles::Rename(from, to);
  }
  void RenameKeepingCase(std::string_view from, std::string_view to) override {
    Note({Op::kRename, std::string(from), std::string(to)});
    DosFiles::RenameKeepingCase(from, to);
  }
  void FlushDirectoryOf(std::string_view name) override {
    Note({Op::kSyncDirectory, std::string(name), {}});
    DosFiles::FlushDirectoryOf(name);
  }

 private:
  void Note(const Call& call) {
    if (recording) calls.push_back(call);
    if (before) before(call);
  }
};

// A short word for each operation, as a list of them is written and read back.
inline const std::vector<std::string_view>& OpWords() {
  static const std::vector<std::string_view> words = {"open-records", "create-records", "open-text",
                                                      "create-text",  "append-text",    "erase",
                                                      "erase-or-fail", "rename",        "sync-directory"};
  return words;
}

}  // namespace talvorn::testing
