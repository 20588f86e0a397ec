/*
 * Times the bare disk work behind a run, as a floor to compare it with: copying and flushing the
 * files it rewrites and renaming the message files it renumbers. FilesTheRunRewrites picks the
 * paths from the settings and the edited list, and MeasureFloor takes them through several passes
 * and reports medians. The paths carry old conference numbers, so they must be gathered and
 * measured before the run renames anything. A completed pass removes its copies and restores the
 * names, so the next one finds the same files.
 */
#include "floor.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "bbsfiles/bbs_snapshot.h"
#include "model/numbering.h"

namespace talvorn::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

std::string Padded3(unsigned number) {
  std::string text = std::to_string(number);
  // 7 gives "007", and 1234 stays as it is; without the size test, 3 - 4 would wrap round to a
  // huge unsigned count.
  return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

fs::path CopyName(const fs::path& path) { return path.string() + ".FLOOR"; }
fs::path TemporaryName(const fs::path& path) { return path.string() + ".$FL"; }

// Flushing a file does not by itself make its directory entry durable; new and changed names need
// a flush of the directory.
void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", dir);
  ::fsync(fd);
  ::close(fd);
}

void RenameNoReplace(const fs::path& from, const fs::path& to) {
  // With RENAME_NOREPLACE an existing target is an error, so a leftover or unrelated file is not
  // overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    Fail("cannot rename", from);
  }
}

}  // namespace

FloorFiles FilesTheRunRewrites(const ListState& state) {
  const Settings& settings = state.run.settings;
  std::vector<std::string> names = {
      settings.WildCatDir + "CONFDESC.DAT", settings.WildCatDir + "MAKEWILD.DAT",
      NodeInfoPath(state.run.makewild_record) + "NODEINFO.DAT", settings.WildCatDir + "SECLEVEL.DAT",
      UserPath(state.run.makewild_record) + "ALLUSERS.DAT",     settings.WildCatDir + "TOMCAT.CFG"};
  // The benchmark's board keeps AREAS.BBS and TNET.CFG in their directories, not in
  // list files.
  if (settings.UpdateAreasBbs && !settings.UseAreasFile) {
    // Either WildMail setting selects WildMailDir here, whereas WM.CFG below is added for
    // UseWildMail alone.
    const bool wildmail = settings.UseWildMail || settings.UseWildMail3;
    names.push_back((wildmail ? settings.WildMailDir : settings.GoMailDir) + "AREAS.BBS");
  }
  if (settings.UseWildMail) names.push_back(settings.WildMailDir + "WM.CFG");
  if (settings.UseGoMail) names.push_back(settings.GoMailDir + "GOMAIL.DAT");
  if (settings.UseTNet && !settings.UseTNetFile) names.push_back(settings.WildCatDir + "TNET.CFG");

  FloorFiles files;
  for (const std::string& name : names) {
    const auto path = state.run.files.Resolve(name);
    // Names that do not resolve to a regular file are left out, so files this board lacks add
    // nothing to the floor.
    if (path && fs::is_regular_file(*path)) files.copies.push_back(*path);
  }

  const Renumbering numbering(state.run.conferences);
  for (const Renumbering::Step& step : numbering.steps()) {
    const ConferenceEntry& entry = *step.entry;
    // Only a kept conference whose number changes has files to rename. One going from 12 to 15
    // adds those of MSG012.DAT, MSG012.DIA, MSG012.IX, MSG012.CRC and ORIGIN.012 that exist.
    if (entry.Cleared || step.new_number == entry.OldNumber) continue;
    const std::string old_digits = Padded3(entry.OldNumber);
    for (const std::string& name : {"MSG" + old_digits + ".DAT", "MSG" + old_digits + ".DIA",
                                    "MSG" + old_digits + ".IX", "MSG" + old_digits + ".CRC",
                                    "ORIGIN." + old_digits}) {
      const auto path = state.run.files.Resolve(entry.MessagePath + name);
      if (path && fs::is_regular_file(*path)) files.renames.push_back(*path);
    }
  }
  return files;
}

namespace {

struct FloorPass {
  double copy_ms = 0;
  double fsync_ms = 0;
  double copy_dir_sync_ms = 0;
  double rename_ms = 0;
  double rename_dir_sync_ms = 0;
  uint64_t bytes = 0;
  size_t dirs = 0;
};

FloorPass MeasureOnce(const FloorFiles& files, std::vector<char>& buffer) {
  // The sync that follows writes out earlier changes first, so that they weigh less on the flushes
  // timed here.
  FloorPass pass;
  ::sync();
  std::set<fs::path> copy_dirs;
  for (const fs::path& source : files.copies) {
    const auto start = Clock::now();
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("cannot open", source);
    const fs::path copy = CopyName(source);
    // O_EXCL makes a copy left by an interrupted pass an error instead of writing over it.
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot create", copy);
    for (;;) {
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0) Fail("cannot read", source);
      if (got == 0) break;
      // write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at
      // offset 4096 with 5904 left.
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0) Fail("cannot write", copy);
        done += put;
      }
      pass.bytes += static_cast<uint64_t>(got);
    }
    ::close(in);
    pass.copy_ms += MillisecondsSince(start);
    // Timed apart from the copy, which may have got no further than the page cache; the flush
    // waits for the disk.
    const auto flush_start = Clock::now();
    if (::fsync(out) != 0) Fail("cannot flush", copy);
    pass.fsync_ms += MillisecondsSince(flush_start);
    ::close(out);
    // A set, so a directory holding several copies is flushed once.
    copy_dirs.insert(source.parent_path());
  }
  auto start = Clock::now();
  for (const fs::path& dir : copy_dirs) SyncDirectory(dir);
  pass.copy_dir_sync_ms = MillisecondsSince(start);

  ::sync();
  start = Clock::now();
  // All files move to temporary names before the first one moves back, so ten files make twenty
  // renames, and rename_ms covers them all.
  for (const fs::path& path : files.renames) RenameNoReplace(path, TemporaryName(path));
  for (const fs::path& path : files.renames) RenameNoReplace(TemporaryName(path), path);
  pass.rename_ms = MillisecondsSince(start);
  std::set<fs::path> rename_dirs;
  for (const fs::path& path : files.renames) rename_dirs.insert(path.parent_path());
  start = Clock::now();
  for (const fs::path& dir : rename_dirs) SyncDirectory(dir);
  pass.rename_dir_sync_ms = MillisecondsSince(start);
  // A directory with both copies and renames counts twice, as it is flushed twice.
  pass.dirs = copy_dirs.size() + rename_dirs.size();

  // Clean-up stays outside the timings, but it must happen, or the next pass would fail on O_EXCL.
  for (const fs::path& source : files.copies) fs::remove(CopyName(source));
  ::sync();
  return pass;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Needs at least one value. 9, 4 and 6 sort to 4, 6, 9, and index 3 / 2 = 1 gives 6; an even
  // count would give the upper of the middle two.
  return values[values.size() / 2];
}

}  // namespace

void MeasureFloor(const FloorFiles& files, ChildReport& report) {
  // The disk's pace varies from moment to moment (write-back, other work on the
  // machine): each part of the floor is the median of a few passes.
  constexpr int kPasses = 3;
  // One buffer of 1 MiB serves all passes, so its allocation is not in any timing.
  std::vector<char> buffer(size_t{1} << 20);
  std::vector<FloorPass> passes;
  for (int i = 0; i < kPasses; ++i) passes.push_back(MeasureOnce(files, buffer));
  // Takes the part as a pointer to member and finds its median on its own, so the reported parts
  // may stem from different passes and need not add up to one real pass.
  const auto median = [&](double FloorPass::*part) {
    std::vector<double> values;
    for (const FloorPass& pass : passes) values.push_back(pass.*part);
    return Median(values);
  };
  report.Set("floor_copy_ms", median(&FloorPass::copy_ms));
  report.Set("floor_fsync_ms", median(&FloorPass::fsync_ms));
  report.Set("floor_copy_dir_sync_ms", median(&FloorPass::copy_dir_sync_ms));
  report.Set("floor_rename_ms", median(&FloorPass::rename_ms));
  report.Set("floor_rename_dir_sync_ms", median(&FloorPass::rename_dir_sync_ms));
  // Bytes and directories follow from the file list, not from the disk's pace, so the first pass
  // speaks for the others while the files stay unchanged.
  report.Set("floor_bytes", static_cast<double>(passes.front().bytes));
  report.Set("floor_files", static_cast<double>(files.copies.size()));
  report.Set("floor_renamed_files", static_cast<double>(files.renames.size()));
  report.Set("floor_dirs", static_cast<double>(passes.front().dirs));
}

}  // namespace talvorn::bench
