#pragma once
// Small CONFDESC.DAT files made in the test, every byte varied, so that a byte that is
// lost or moved shows; and a board directory with drive C: mapped for one step.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_fixture.h"
#include "bbsfiles/confdesc_layout.h"
#include "support/conference_lists.h"

namespace talvorn::testing {

using Record = std::vector<uint8_t>;

// Record `index` with the name "Conf <index>", a message path, Number = index, and
// every other byte (the bytes behind the texts included) filled with varied data.
inline Record MakeConfRecord(int index) {
  Record record(confdesc::kRecordSize);
  for (size_t i = 0; i < record.size(); ++i) {
    record[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(index) * 101 + 11) % 251 + 1);
  }
  const std::string name = "Conf " + std::to_string(index);
  record[confdesc::kNameOffset] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + confdesc::kNameOffset + 1);
  const std::string path = "C:\\WC30\\MSGS" + std::to_string(index % 3) + "\\";
  record[confdesc::kMessagePathOffset] = static_cast<uint8_t>(path.size());
  std::copy(path.begin(), path.end(), record.begin() + confdesc::kMessagePathOffset + 1);
  record[confdesc::kNumberOffset] = static_cast<uint8_t>(index & 0xFF);
  record[confdesc::kNumberOffset + 1] = static_cast<uint8_t>(index >> 8);
  return record;
}

inline std::vector<Record> MakeConfRecords(int count) {
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) records.push_back(MakeConfRecord(i));
  return records;
}

inline std::vector<uint8_t> Join(const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// A board directory C:\WC30\ in a fresh temporary directory, with the engine's run
// pointed there.
struct ConfBoard {
  ConfBoard() : bbs(temp.path()) { std::filesystem::create_directories(wc30()); }
  std::filesystem::path wc30() const { return temp.path() / "WC30"; }
  std::filesystem::path confdesc() const { return wc30() / "CONFDESC.DAT"; }
  std::filesystem::path backup() const { return wc30() / "CONFDESC.BKZ"; }
  std::filesystem::path temp_file() const { return wc30() / "CONFDESC.$$$"; }

  void WriteConfDesc(const std::vector<uint8_t>& bytes) const {
    sample::WriteBytes(confdesc(), bytes);
  }
  std::vector<uint8_t> ReadConfDesc() const { return sample::ReadBytes(confdesc()); }

  TempDir temp;
  BbsRun bbs;
};

}  // namespace talvorn::testing
