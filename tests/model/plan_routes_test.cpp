#include "model/plan_routes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/processing_step.h"

namespace talvorn {
namespace {

class NamesOnly : public ProcessingStep {
 public:
  const char* Name() const override { return "NamesOnly"; }
  MaybeStop ListFiles(Plan&, DosFiles&) const override { return {}; }
  MaybeStop Run(const Plan&, DosFiles&, Progress&) const override { return {}; }
};

// A temporary file made, then a file renamed through a temporary name to its final one
// (the message base's two passes): C:\T1 made, C:\A -> C:\T2, C:\T2 -> C:\F.
struct Fixture {
  Fixture() : plan(conferences, Settings{}, 0) {
    plan.Add(step, FileUse::kCreate, "C:\\T1");
    plan.Add(step, FileUse::kRenameFrom, "C:\\A");
    plan.Add(step, FileUse::kRenameTo, "C:\\T2");
    plan.Add(step, FileUse::kRenameFrom, "C:\\T2");
    plan.Add(step, FileUse::kRenameTo, "C:\\F");
    plan.first_of_name = FindFirstOfEachName(plan);
  }

  // The names of the leftovers on a board holding `present`; `asked` keeps what the search
  // asked about.
  std::set<std::string> Leftovers(const std::set<std::string>& present) {
    std::set<std::string> found;
    for (const uint32_t entry : FindLeftovers(plan, plan.first_of_name, [&](uint32_t asked_entry) {
           asked.insert(std::string(plan.files[asked_entry].name));
           return present.contains(std::string(plan.files[asked_entry].name));
         })) {
      found.insert(std::string(plan.files[entry].name));
    }
    return found;
  }

  ConferenceList conferences;
  NamesOnly step;
  Plan plan;
  std::set<std::string> asked;
};

TEST(FindLeftovers, FindsFilesAtNamesTakenWhileTheyLieThere) {
  struct Case {
    std::set<std::string> present;
    std::set<std::string> leftovers;
  };
  const Case cases[] = {
      {{}, {}},
      {{"C:\\T1"}, {"C:\\T1"}},
      // A missing source renames nothing, so its temporary name is not taken.
      {{"C:\\T2"}, {}},
      {{"C:\\A", "C:\\T2"}, {"C:\\T2"}},
      {{"C:\\A", "C:\\F"}, {"C:\\F"}},
      {{"C:\\F"}, {}},
      {{"C:\\T1", "C:\\A", "C:\\T2", "C:\\F"}, {"C:\\T1", "C:\\T2", "C:\\F"}},
  };
  for (const Case& c : cases) {
    Fixture fixture;
    EXPECT_EQ(fixture.Leftovers(c.present), c.leftovers) << ::testing::PrintToString(c.present);
  }
}

// On a large board thousands of message files go to free temporary names: whether each
// source is there changes nothing, and asking would cost a look-up each.
TEST(FindLeftovers, AsksNothingOfASourceRenamedOntoAFreeName) {
  Fixture fixture;
  EXPECT_EQ(fixture.Leftovers({"C:\\A"}), std::set<std::string>{});
  EXPECT_FALSE(fixture.asked.contains("C:\\A"));
}

}  // namespace
}  // namespace talvorn
