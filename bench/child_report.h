#pragma once
// Every measured phase runs in a child process of its own, so that the memory it peaks
// at is its own (the board maker's memory is not the program's), and hands its figures
// back to the parent as a small text file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talvorn::bench {

struct ChildReport {
  std::vector<std::pair<std::string, double>> steps;  // name, milliseconds, in order
  std::map<std::string, double> values;
  std::vector<std::string> notes;  // lines for the reader
  std::string error;               // why the phase did not complete; empty when it did

  void Step(const std::string& name, double milliseconds) { steps.emplace_back(name, milliseconds); }
  void Set(const std::string& name, double value) { values[name] = value; }
  double Get(const std::string& name, double fallback = 0) const;
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  bool ok() const { return error.empty(); }

  void Save(const std::filesystem::path& path) const;
  static ChildReport Load(const std::filesystem::path& path);
};

// Runs `work` in a forked child and returns what it reported; an exception in `work`,
// a crash or a report that cannot be read becomes the report's error.
ChildReport RunInChild(const std::function<ChildReport()>& work, const std::filesystem::path& scratch);

// The process's peak resident set so far, in KiB (VmHWM).
uint64_t PeakResidentKiB();

}  // namespace talvorn::bench
