/*
 * Builds a sample board in a temporary directory, points an engine run at it, and supplies the
 * lists, edits and expected numbering that updater tests compare with. LoadSnapshotAndList fills
 * the run from the board's files but takes the conference list from the board's description. Edits
 * find an entry by its old number, which the helpers here leave alone while they move and flag
 * entries. ExpectedNumbering reads the final order and flags, so it has to be called after the
 * last edit.
 */
#include "bbs_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace talvorn::testing {
namespace {

ConferenceRef Find(ConferenceList& list, int old_number) {
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const ConferenceEntry& entry) { return entry.OldNumber == old_number; });
  // A number that is not listed ends the test here; returning end() would let the callers write
  // through it or splice it.
  if (it == list.end()) throw std::invalid_argument("no conference " + std::to_string(old_number));
  return it;
}

}  // namespace

int64_t TestFiles::FreeSpace(std::string_view dos_dir) const {
  // Recorded before answering, whether or not a figure is set. A set figure of 0 or -1 is still
  // returned, since only its presence is tested.
  free_space_asked.emplace_back(dos_dir);
  return free_space ? *free_space : DosFiles::FreeSpace(dos_dir);
}

BbsRun::BbsRun(const std::filesystem::path& drive_c) : run(files) {
  WireTestRun(run, drive_c);
  run.settings.WildCatDir = "C:\\WC30\\";
  run.settings.WildCatGiven = true;
}

sample::BoardDescription SmallBoard() {
  sample::BoardDescription layout;
  // Scenarios() names old numbers 0 to 11, so with fewer conferences Find would throw.
  layout.conferences = 12;
  layout.users = 300;
  layout.security_levels = 4;
  layout.message_files = false;
  layout.areas_bbs = layout.wm_cfg = layout.gomail = layout.tnet = layout.tomcat = false;
  return layout;
}

// Members are built in declaration order: the directory exists before the board is written into
// it, and the board's root is known before the run is wired.
BoardFixture::BoardFixture(const sample::BoardDescription& layout)
    : board(sample::MakeSampleBoard(temp.path(), layout)), bbs(board.root) {}

void BoardFixture::LoadSnapshotAndList() {
  // 1 TiB for this one read, so that the test machine's disk does not decide whether deletions are
  // allowed. After the reset, later steps get real figures.
  bbs.files.free_space = int64_t{1} << 40;
  ReadBbsConfiguration(bbs.run, bbs.front);
  bbs.files.free_space.reset();
  bbs.run.conferences = ListOf(board);
}

std::filesystem::path BoardFixture::Host(const std::string& name_in_wc30) const {
  return board.HostPath(board.wildcat_dir + name_in_wc30);
}

std::vector<uint8_t> BoardFixture::Bytes(const std::string& name_in_wc30) const {
  return sample::ReadBytes(Host(name_in_wc30));
}

ConferenceList ListOf(const sample::SampleBoard& board) {
  ConferenceList list;
  for (size_t i = 0; i < board.conferences.size(); ++i) {
    ConferenceEntry entry;
    entry.Name = board.conferences[i].name;
    entry.MessagePath = board.conferences[i].message_path;
    entry.OldNumber = static_cast<uint16_t>(i);
    list.push_back(entry);
  }
  return list;
}

void MarkDeleted(ConferenceList& list, int old_number) { Find(list, old_number)->Deleted = true; }
void MarkCleared(ConferenceList& list, int old_number) { Find(list, old_number)->Cleared = true; }

void MoveBefore(ConferenceList& list, const std::vector<int>& old_numbers, std::optional<int> before) {
  for (const int old_number : old_numbers) {
    const ConferenceRef moving = Find(list, old_number);
    const ConferenceRef target = before ? Find(list, *before) : list.end();
    // Splicing relinks the entry without copying it. Each one lands directly before the target, so
    // the given order is kept: {9, 2, 7} before 0 gives 9, 2, 7, 0, 1, 3.
    list.splice(target, list, moving);
  }
}

// New numbers are positions among the entries not deleted. For 0, 1, 2 with 1 deleted, new_of_old
// is {0, -1, 1}, old_of_new is {0, 2} and count is 2.
Expected ExpectedNumbering(const ConferenceList& list) {
  Expected expected;
  // Starting at -1 gives an empty list empty tables.
  int highest = -1;
  for (const ConferenceEntry& entry : list) highest = std::max(highest, int{entry.OldNumber});
  expected.new_of_old.assign(static_cast<size_t>(highest + 1), -1);
  expected.cleared.assign(static_cast<size_t>(highest + 1), false);
  for (const ConferenceEntry& entry : list) {
    expected.cleared[entry.OldNumber] = entry.Cleared;
    if (entry.Deleted) continue;
    // Should two entries share an old number, the first one's new number is the one found.
    if (expected.new_of_old[entry.OldNumber] < 0) expected.new_of_old[entry.OldNumber] = expected.count;
    // Counted even when the old number was seen before, so each kept entry has its own place in
    // old_of_new.
    ++expected.count;
    expected.old_of_new.push_back(entry.OldNumber);
  }
  return expected;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const size_t common = std::min(actual.size(), expected.size());
  size_t first = 0;
  while (first < common && actual[first] == expected[first]) ++first;
  size_t differing = 0;
  for (size_t i = 0; i < common; ++i) differing += actual[i] != expected[i] ? 1 : 0;
  auto failure = ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size() << "; "
                                               << differing << " bytes differ, the first at offset " << first;
  // When one file is the beginning of the other there is no differing byte to show, and the sizes
  // tell the story.
  if (first < common) failure << " (" << int{actual[first]} << " instead of " << int{expected[first]} << ")";
  return failure;
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"NothingMarked", [](ConferenceList&) {}},
      {"DeleteFirst", [](ConferenceList& l) { MarkDeleted(l, 0); }},
      {"DeleteMiddle", [](ConferenceList& l) { MarkDeleted(l, 5); }},
      {"DeleteLast", [](ConferenceList& l) { MarkDeleted(l, 11); }},
      {"DeleteAll",
       [](ConferenceList& l) {
         for (int n = 0; n < 12; ++n) MarkDeleted(l, n);
       }},
      {"ClearOne", [](ConferenceList& l) { MarkCleared(l, 3); }},
      {"SwapAdjacent", [](ConferenceList& l) { MoveBefore(l, {2}, 1); }},
      {"MoveSeveral",
       [](ConferenceList& l) {
         MoveBefore(l, {9, 2, 7}, 0);
         MoveBefore(l, {10, 4}, 6);
       }},
      {"ClearedBehindDeleted",
       [](ConferenceList& l) {
         // 5 moves up to number 4, so its cleared mark has to follow the old number and not the
         // position.
         MarkDeleted(l, 4);
         MarkCleared(l, 5);
       }},
      {"Mixed",
       [](ConferenceList& l) {
         // The order becomes 0, 8, 3, 1, 2, 4 and so on; without 1 and 10, ten remain, 8 becomes 1
         // and 6 stays 6.
         MoveBefore(l, {8, 3}, 1);
         MarkDeleted(l, 1);
         MarkDeleted(l, 10);
         MarkCleared(l, 6);
         MarkCleared(l, 8);
       }},
  };
  return scenarios;
}

// GoogleTest finds this by argument-dependent lookup and prints the name in place of raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

}  // namespace talvorn::testing
