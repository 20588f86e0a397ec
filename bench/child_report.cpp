/*
 * Brings a phase's figures from a forked child to its parent through a text file. The child runs
 * the work, saves its report and exits; the parent waits, loads the file and then lets the way the
 * child ended replace or supply the error. Records are tab-separated, one to a line, and a closing
 * `end` line tells a whole report from a partial one.
 */
#include "child_report.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvorn::bench {
namespace {

// Texts travel one per line; their own line breaks and tabs are escaped.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The backslash is doubled so that a text holding a real backslash followed by n does not come
    // back as a line break.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to pair with and is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

}  // namespace

double ChildReport::Get(const std::string& name, double fallback) const {
  const auto found = values.find(name);
  return found == values.end() ? fallback : found->second;
}

void ChildReport::Save(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::trunc);
  // 17 significant digits are enough for a double to read back as the same value.
  out.precision(17);
  for (const auto& [name, ms] : steps) out << "step\t" << Escape(name) << '\t' << ms << '\n';
  for (const auto& [name, value] : values) out << "value\t" << Escape(name) << '\t' << value << '\n';
  for (const auto& note : notes) out << "note\t" << Escape(note) << '\n';
  if (!error.empty()) out << "error\t" << Escape(error) << '\n';
  out << "end\n";
  // Buffered text may reach the file only at the close, so the stream is tested after it; a full
  // disk could otherwise go unnoticed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ChildReport ChildReport::Load(const std::filesystem::path& path) {
  std::ifstream in(path);
  ChildReport report;
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name, number;
    // A field the line lacks stays empty: note and error lines have no third one, and `end` has
    // only the first.
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, number, '\t');
    if (kind == "step") report.steps.emplace_back(Unescape(name), std::stod(number));
    else if (kind == "value") report.values[Unescape(name)] = std::stod(number);
    else if (kind == "note") report.notes.push_back(Unescape(name));
    else if (kind == "error") report.error = Unescape(name);
    else if (kind == "end") ended = true;
  }
  if (!ended && report.error.empty()) report.error = "the phase's report is missing or cut short";
  return report;
}

ChildReport RunInChild(const std::function<ChildReport()>& work, const std::filesystem::path& scratch) {
  const std::filesystem::path report_file = scratch / "phase-report.txt";
  // A report left from an earlier phase would be taken for this one's if the child died before
  // saving.
  std::filesystem::remove(report_file);
  // Text still in stdio buffers would be copied by the fork and then printed by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ChildReport failed;
    failed.error = "fork failed";
    return failed;
  }
  if (child == 0) {
    ChildReport report;
    try {
      report = work();
    } catch (const std::exception& error) {
      report.error = error.what();
    } catch (...) {
      report.error = "an unknown exception ended the phase";
    }
    int code = 0;
    try {
      report.Save(report_file);
    } catch (...) {
      code = 1;
    }
    // _exit skips the exit handlers and static destructors inherited from the parent, and the
    // stdio flush with them, so that is done here.
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ChildReport report = ChildReport::Load(report_file);
  // A signal replaces whatever error was loaded, as it says more than a missing report; an exit
  // code is used only when the report names no error.
  if (WIFSIGNALED(status)) {
    report.error = "the phase ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && report.error.empty()) {
    report.error = "the phase exited with code " + std::to_string(WEXITSTATUS(status));
  }
  std::filesystem::remove(report_file);
  return report;
}

uint64_t PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the 6 characters of "VmHWM:"; stoull skips the blanks and stops at
    // the unit, so "VmHWM:   2048 kB" gives 2048.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB too, so the fallback needs no conversion.
  return static_cast<uint64_t>(usage.ru_maxrss);
}

}  // namespace talvorn::bench
