// The first load of a large directory, one addition to the loaded list, and the
// floor: reading the same records and sorting them with the same comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <random>
#include <sys/resource.h>

#include "accounts/AccountsController.h"
#include "foundation/Collation.h"
#include "foundation/SharedInstance.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/Machine.h"

using namespace pane;

namespace {

// Benchmark users get the uids 1000 to 10,999, and AddUser numbers its own from 1,000,000, so the
// two ranges stay apart as long as this count is well below that. loadOnce and the check at the
// end of AddUser both measure the published list against it.
constexpr int userCount = 10'000;
constexpr int groupCount = 1'000;

const std::vector<std::string> firstNames{
    "Ann", "Ben",  "Cleo", "Dan",   "Émile", "Finn", "Gia", "Hugo", "Ida", "Jon", "Kai", "Lea", "Mo",
    "Nia", "Otto", "Pia",  "Quinn", "Rosa",  "Sam",  "Tea", "Uma",  "Vik", "Wes", "Xia", "Yan", "Zoe"};
const std::vector<std::string> lastNames{
    "Lee",  "Berg",  "Costa", "Dahl",  "Ek",  "Fox",  "Gray", "Holm", "Ito",  "Jung", "Kerr",  "Lund", "Moss",
    "Nord", "Olsen", "Park",  "Quist", "Roy", "Sato", "Toft", "Ulm",  "Voss", "Wahl", "Young", "Zell"};

// Display names: most are distinct ("Ann Lee 17"), about one in twenty repeats
// a name someone else has already.
std::string someName(std::mt19937& random, int i) {
    std::string name = firstNames[random() % firstNames.size()];
    name += ' ';
    name += lastNames[random() % lastNames.size()];
    // Without the number a name is one of 26 * 25 = 650 pairs. About 500 of the 10,000 users end
    // up that way, so some share a full name and the sort has to fall back on their short names.
    if (random() % 20 != 0) {
        name += ' ';
        name += std::to_string(i);
    }
    return name;
}

std::shared_ptr<Machine> bigMachine() {
    // Built on the first call and then shared by every benchmark in the process, so the cost of
    // building it falls outside their timed loops. Whatever a benchmark adds to it stays for those
    // that run later.
    static std::shared_ptr<Machine> machine = [] {
        auto made = std::make_shared<Machine>();
        made->setRootFolder(std::filesystem::temp_directory_path() / "accounts-pane-bench");
        // A fixed seed, and one generator for both the shuffle and the names: an extra draw
        // anywhere changes every name after it.
        std::mt19937 random(2026);
        std::vector<int> order(userCount);
        std::iota(order.begin(), order.end(), 0);
        // Users are added in shuffled order, so the order of addition gives no head start to the
        // sorting.
        std::shuffle(order.begin(), order.end(), random);
        GroupData admins{"G-admin", Machine::adminGroupName, "Administrators", 80, {}, {}};
        for (int i : order) {
            UserData user;
            user.guid = "U-" + std::to_string(i);
            user.name = "user" + std::to_string(i);
            user.fullName = someName(random, i);
            user.uid = 1000 + i;
            user.home = "/Users/user" + std::to_string(i);
            // Picks 0, 500, ... 9500, which makes 20 administrators, among them user0, who is
            // logged in below. The group itself is added after the loop, once its member list is
            // complete.
            if (i % 500 == 0)
                admins.members.push_back(*user.name);
            made->addUser(user);
        }
        made->addGroup(admins);
        for (int i = 0; i < groupCount; ++i) {
            GroupData group;
            group.guid = "G-" + std::to_string(i);
            group.name = "group" + std::to_string(i);
            // 100 of the 1,000 groups are called "Shared Team", so among them the short name
            // decides the order.
            group.realName = i % 10 == 0 ? "Shared Team" : "Team " + std::to_string(i);
            group.gid = 2000 + i;
            // Group 0 holds user0 to user4, group 1 user7 to user11, and group 999 user6993 to
            // user6997. The remainder keeps the names within existing users if userCount is made
            // smaller than that.
            for (int m = 0; m < 5; ++m)
                group.members.push_back("user" + std::to_string((i * 7 + m) % userCount));
            made->addGroup(group);
        }
        made->setLoginName("user0");
        return made;
    }();
    return machine;
}

void resetProcessState() {
    shared_instances::resetAllForTesting();
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process and never falls, so
    // it includes the benchmarks that ran earlier; run one alone with a filter to get its own
    // figure.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One first load, from the controller's creation until both lists are published.
bool loadOnce(TestScheduler& scheduler) {
    auto& controller = AccountsController::shared();
    // The load is work queued on the scheduler; running it until idle brings it to its end on this
    // thread, inside the caller's timing.
    scheduler.runUntilIdle();
    benchmark::DoNotOptimize(controller.users.peek().size());
    return controller.users.peek().size() >= userCount && controller.groupsAreLoaded();
}

void forgetTheLoad(TestScheduler& scheduler) {
    resetProcessState();
    // Runs whatever the old controller left queued, which would otherwise be counted in the next
    // timed load.
    scheduler.runUntilIdle();
}

struct Row {
    std::string name;
    std::string shortName;
};

// A strict order, as std::stable_sort requires: two rows equal in both texts give false either way
// round.
bool byName(const Row& a, const Row& b) {
    const auto result = localizedStandardCompare(a.name, b.name);
    return result == ComparisonResult::orderedAscending ||
           (result == ComparisonResult::orderedSame &&
            localizedStandardCompare(a.shortName, b.shortName) == ComparisonResult::orderedAscending);
}

// The floor: the fields the load reads of every record (the filters, the row
// texts and picture, the cache keys and the automatic-login rules), sorted.
void floorOnce() {
    std::vector<Row> users;
    // Summing every value read gives the reads a result, so the compiler cannot drop them as
    // unused.
    std::int64_t flags = 0;
    for (const auto& record : UserRecord::allLocalUsers()) {
        // generatedUID() is dereferenced unchecked, so each user needs a guid; bigMachine gives
        // every one of them one.
        flags += record->isIdentity() + record->isGuestUser() + record->isHidden() +
                 record->isAdministrator() + record->isLocal() + record->hasMobileHomeDirectory() +
                 record->logsInWithOnlineAccount() + record->isDisabledUser() +
                 record->picture().has_value() + record->picturePath().has_value() + record->userID() +
                 record->groupID() + static_cast<std::int64_t>(record->generatedUID()->size());
        users.push_back({record->fullName(), record->name().value_or("")});
    }
    benchmark::DoNotOptimize(flags);
    std::stable_sort(users.begin(), users.end(), byName);
    std::vector<Row> groups;
    for (const auto& record : GroupRecord::allLocalGroups()) {
        flags += record->gid() + static_cast<std::int64_t>(record->arrayOfMemberNames()->size());
        groups.push_back({record->realName().value_or(""), record->name().value_or("")});
    }
    std::stable_sort(groups.begin(), groups.end(), byName);
    benchmark::DoNotOptimize(users.data());
    benchmark::DoNotOptimize(groups.data());
}

void FirstLoad(benchmark::State& state) {
    // The machine has to be set before loadOnce creates the controller that reads from it.
    AccountAdministration::setMachine(bigMachine());
    TestScheduler scheduler;
    for (auto _ : state) {
        if (!loadOnce(scheduler))
            state.SkipWithError("the lists were not published");
        state.PauseTiming();
        forgetTheLoad(scheduler);
        state.ResumeTiming();
    }
    reportPeakMemory(state);
    AccountAdministration::setMachine(nullptr);
}

// Reads the records directly, with no controller, and so needs neither a scheduler nor a reset
// between rounds.
void Floor(benchmark::State& state) {
    AccountAdministration::setMachine(bigMachine());
    for (auto _ : state)
        floorOnce();
    reportPeakMemory(state);
    AccountAdministration::setMachine(nullptr);
}

// The load and its floor in turns, so that both see the same machine: a
// neighbour's burst slows one of a pair, not one whole benchmark. Reports each
// one's mean and the ratio of the two.
void LoadAgainstFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    AccountAdministration::setMachine(bigMachine());
    TestScheduler scheduler;
    Clock::duration load{}, floor{};
    for (auto _ : state) {
        const auto start = Clock::now();
        floorOnce();
        // One reading ends the floor and starts the load. With readings at 0, 20 and 80 ms, the
        // floor gets 20 and the load 60, a ratio of 3.
        const auto floored = Clock::now();
        if (!loadOnce(scheduler))
            state.SkipWithError("the lists were not published");
        const auto loaded = Clock::now();
        floor += floored - start;
        load += loaded - floored;
        state.PauseTiming();
        forgetTheLoad(scheduler);
        state.ResumeTiming();
    }
    // Called after the loop, when iterations() is the final count. That count cancels out in the
    // ratio, which is therefore total over total and not a mean of the rounds' ratios.
    const auto milliseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["load_ms"] = milliseconds(load);
    state.counters["floor_ms"] = milliseconds(floor);
    state.counters["ratio"] = milliseconds(load) / milliseconds(floor);
    AccountAdministration::setMachine(nullptr);
}

void AddUser(benchmark::State& state) {
    auto machine = bigMachine();
    AccountAdministration::setMachine(machine);
    TestScheduler scheduler;
    auto& controller = AccountsController::shared();
    // Finishes the first load before the loop, so that each timed addition meets a list already
    // loaded.
    scheduler.runUntilIdle();
    std::mt19937 random(99);
    std::int64_t next = 1'000'000;
    for (auto _ : state) {
        // Each round begins and must end with the timer running, hence the two pairs of pause and
        // resume around the single timed call.
        state.PauseTiming();
        UserData user;
        user.guid = "N-" + std::to_string(next);
        user.name = "new" + std::to_string(next);
        user.fullName = someName(random, static_cast<int>(next));
        // Incremented last, since the guid, name and full name above use the same number: the
        // first user is N-1000000, new1000000, uid 1000000.
        user.uid = next++;
        // The machine must hold the record first, as the controller is handed nothing but the uid.
        machine->addUser(user);
        state.ResumeTiming();
        controller.addUser(user.uid);
        state.PauseTiming();
        // Work that the addition queued runs here, untimed, so the result covers the direct call
        // alone.
        scheduler.runUntilIdle();
        state.ResumeTiming();
    }
    // An exact count, so it relies on a shared machine to which no earlier run has added users.
    if (static_cast<std::int64_t>(controller.users.peek().size()) != userCount + 1 + state.iterations())
        state.SkipWithError("a user was not listed");
    reportPeakMemory(state);
    resetProcessState();
    // Leftover work is run while the machine is still set, before it is taken away.
    scheduler.runUntilIdle();
    AccountAdministration::setMachine(nullptr);
}

} // namespace

BENCHMARK(FirstLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAgainstFloor)->Unit(benchmark::kMillisecond);
// The fixed count makes the library run the body once instead of trying growing counts, each of
// which would add users to the shared machine. Registered last, it leaves the other benchmarks,
// which by default run in this order, the machine as built.
BENCHMARK(AddUser)->Unit(benchmark::kMicrosecond)->Iterations(2000);

BENCHMARK_MAIN();
