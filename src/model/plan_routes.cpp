#include "model/plan_routes.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/dos_path.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// Who holds a name while the plan is followed: an original (the first entry naming where
// it lay before the run), nobody, the run's own contents, or an original not asked about
// yet, which is there only if it was present before the run.
constexpr int64_t kNobody = -1;
constexpr int64_t kMadeByRun = -2;
constexpr int64_t NotAsked(uint32_t name) { return -3 - int64_t{name}; }
constexpr bool IsNotAsked(int64_t holder) { return holder <= -3; }

// Follows the plan's entries; `moved(holder, name)` is told each move of a file present
// before the run (only with `moves`), `clobbered(first)` each name taken while its file
// still lies there. A name is asked about only once the answer changes what follows:
// without `moves`, thousands of message files renamed to free temporary names are not.
template <typename Moved, typename Clobbered>
void FollowPlan(const Plan& plan, const std::vector<uint32_t>& first, const PresentBefore& present, bool moves,
                Moved&& moved, Clobbered&& clobbered) {
  const std::vector<PlannedFile>& planned = plan.files;
  std::vector<int64_t> holder(planned.size());
  for (uint32_t i = 0; i < planned.size(); ++i) holder[i] = NotAsked(i);
  const auto known = [&](int64_t& held) {
    if (IsNotAsked(held)) {
      const auto name = static_cast<uint32_t>(-3 - held);
      held = !planned[name].name.empty() && present(name) ? int64_t{name} : kNobody;
    }
    return held;
  };
  // A name about to be taken: what lies there goes aside (as a replacement moves it).
  const auto take = [&](uint32_t entry) {
    int64_t& held = holder[first[entry]];
    if (moves || held == NotAsked(first[entry])) known(held);
    if (held >= 0) {
      if (held == first[entry]) clobbered(first[entry]);
      if (moves) moved(held, AsideLocation(planned[entry].name, plan.aside_directory));
    }
    held = kNobody;
  };
  for (uint32_t i = 0; i < planned.size(); ++i) {
    const PlannedFile& file = planned[i];
    switch (file.use) {
      case FileUse::kErase:
      case FileUse::kMoveAside: {
        int64_t& held = holder[first[i]];
        if (moves && known(held) >= 0) moved(held, AsideLocation(file.name, plan.aside_directory));
        held = kNobody;
        break;
      }
      case FileUse::kCreate:
        take(i);
        holder[first[i]] = kMadeByRun;
        break;
      case FileUse::kRenameFrom: {
        if (i + 1 >= planned.size() || planned[i + 1].use != FileUse::kRenameTo) break;
        const uint32_t to = i + 1;
        ++i;
        // Onto a name that holds nothing, a rename leaves the same holders whether its
        // source is there or not.
        if (moves || known(holder[first[to]]) != kNobody) known(holder[first[i - 1]]);
        const int64_t source = holder[first[i - 1]];
        // A missing source renames nothing and leaves the target alone.
        if (source == kNobody) break;
        take(to);
        holder[first[i - 1]] = kNobody;
        holder[first[to]] = source;
        if (moves && source >= 0) moved(source, std::string(planned[to].name));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

std::vector<uint32_t> FindFirstOfEachName(const Plan& plan) {
  const std::vector<PlannedFile>& planned = plan.files;
  std::vector<uint32_t> first(planned.size());
  // Sorted compactly, apart from the plan's entries, by a hash of the name: equal names
  // lie together, and the index breaks ties, so that the first of each run of equals is
  // the first in the plan. Sorting indices takes a fraction of the memory of a hash set
  // of names, and comparing hashes a fraction of the time of comparing names.
  struct Hosted {
    uint32_t directory;
    uint32_t index;
    size_t hash;
  };
  std::vector<Hosted> hosted;
  hosted.reserve(planned.size());
  std::unordered_map<std::string_view, uint32_t, DosNameHash, DosNameEqual> unresolved;
  const std::hash<std::string_view> hash;
  for (uint32_t i = 0; i < planned.size(); ++i) {
    first[i] = i;
    if (planned[i].host_directory != PlannedFile::kNoHost) {
      hosted.push_back({planned[i].host_directory, i, hash(planned[i].host_name)});
    } else if (!planned[i].name.empty()) {
      first[i] = unresolved.try_emplace(planned[i].name, i).first->second;
    }
  }
  const auto name_of = [&](const Hosted& entry) { return planned[entry.index].host_name; };
  std::sort(hosted.begin(), hosted.end(), [&](const Hosted& x, const Hosted& y) {
    if (x.directory != y.directory) return x.directory < y.directory;
    if (x.hash != y.hash) return x.hash < y.hash;
    if (const int order = name_of(x).compare(name_of(y)); order != 0) return order < 0;
    return x.index < y.index;
  });
  for (size_t k = 1; k < hosted.size(); ++k) {
    const Hosted& here = hosted[k];
    const Hosted& before = hosted[k - 1];
    if (here.directory == before.directory && here.hash == before.hash && name_of(here) == name_of(before)) {
      first[here.index] = first[before.index];
    }
  }
  return first;
}

std::vector<FileRoute> TraceRoutes(const Plan& plan, const std::vector<uint32_t>& first,
                                   const PresentBefore& present) {
  std::vector<FileRoute> routes;
  std::unordered_map<int64_t, size_t> route_of;
  FollowPlan(
      plan, first, present, true,
      [&](int64_t holder, std::string name) {
        const auto [it, added] = route_of.try_emplace(holder, routes.size());
        if (added) routes.push_back({static_cast<uint32_t>(holder), {}});
        routes[it->second].names.push_back(std::move(name));
      },
      [](uint32_t) {});
  return routes;
}

std::vector<uint32_t> FindLeftovers(const Plan& plan, const std::vector<uint32_t>& first,
                                    const PresentBefore& present) {
  std::vector<uint32_t> leftovers;
  FollowPlan(
      plan, first, present, false, [](int64_t, const std::string&) {},
      [&](uint32_t entry) { leftovers.push_back(entry); });
  return leftovers;
}

}  // namespace talvorn
