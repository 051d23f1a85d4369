// Repeated display names after the directory's changes: the update that looks
// only at the holders of the changed names shows what a pass over the whole
// list shows, change after change.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "accounts/NotifiedFixture.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::NotifiedFixture;

namespace {

// One change to the directory. Group steps carry the real name in fullName. The two removals leave
// it empty, because apply() finds the entry by name alone.
struct Step {
    enum class Kind { renameUser, addUser, removeUser, renameGroup, addGroup, removeGroup };
    Kind kind;
    std::string name;
    std::string fullName;
};

Step rename(std::string name, std::string fullName) {
    return {Step::Kind::renameUser, std::move(name), std::move(fullName)};
}
Step add(std::string name, std::string fullName) {
    return {Step::Kind::addUser, std::move(name), std::move(fullName)};
}
Step remove(std::string name) {
    return {Step::Kind::removeUser, std::move(name), {}};
}
Step renameGroup(std::string name, std::string realName) {
    return {Step::Kind::renameGroup, std::move(name), std::move(realName)};
}
Step addGroup(std::string name, std::string realName) {
    return {Step::Kind::addGroup, std::move(name), std::move(realName)};
}
Step removeGroup(std::string name) {
    return {Step::Kind::removeGroup, std::move(name), {}};
}

// steps and shown run in parallel: shown[i] is the text once steps 0 to i have all been applied,
// not step i alone. A step put in the middle can therefore alter the texts that later entries must
// hold.
struct RepeatedNameCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> users;  // short name, full name
    std::vector<std::pair<std::string, std::string>> groups; // name, real name
    std::vector<Step> steps;
    // The rows' names after each step: users, then " | " and groups.
    std::vector<std::string> shown;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. A failing case then prints its title instead of a dump of the struct.
void PrintTo(const RepeatedNameCase& c, std::ostream* out) {
    *out << c.title;
}

// On screen this looks like the precomposed "Émile", but its bytes differ, so it does not count as
// a repeat until dan is renamed to the precomposed form. The hex escape ends at "m" because that
// is no hex digit; a letter from a to f there would be read as part of it. The table below copies
// this string during static initialization, so it has to be defined first.
const std::string decomposed = "E\xCC\x81mile"; // "E" and a combining acute accent

// The first row holding a name shows it bare and later ones add their short name: "Ann, Ann
// (bob)". An extension outlives its cause. With ann and bob both "Ann", renaming ann to "Cy"
// leaves "Ann (bob)" although no other row is called Ann; only renaming bob himself works his name
// out anew. Extended names count as shown names too: cy renamed to "Ann (bob)" beside such a row
// becomes "Ann (bob) (cy)". A rename does not move a row, so bob as "Bob" still stands where "Ann
// (bob)" stood.
const RepeatedNameCase repeatedNameCases[] = {
    {"renamed into a name shown below",
     {{"ann", "Ann"}, {"bob", "Bob"}},
     {},
     {rename("bob", "Ann"), rename("bob", "Bob")},
     {"Zoe Admin, Ann, Ann (bob), Guest User | ", "Zoe Admin, Ann, Bob, Guest User | "}},
    {"renamed into a name shown further down: the later holder is extended",
     {{"ann", "Ann"}, {"abe", "Zed"}},
     {},
     {rename("ann", "Zed")},
     {"Zoe Admin, Zed, Zed (abe), Guest User | "}},
    {"the first holder renamed away: the extended one stays as it is",
     {{"ann", "Ann"}, {"bob", "Ann"}, {"cy", "Cy"}},
     {},
     {rename("ann", "Cy"), rename("ann", "Ann")},
     {"Zoe Admin, Cy, Ann (bob), Cy (cy), Guest User | ",
      "Zoe Admin, Ann, Ann (bob), Cy (cy), Guest User | "}},
    {"the extended holder renamed away and back",
     {{"ann", "Ann"}, {"bob", "Ann"}},
     {},
     {rename("bob", "Bob"), rename("bob", "Ann")},
     {"Zoe Admin, Ann, Bob, Guest User | ", "Zoe Admin, Ann, Ann (bob), Guest User | "}},
    {"from one repeated name to another",
     {{"ann", "Ann"}, {"bob", "Ann"}, {"cy", "Cy"}, {"dan", "Cy"}},
     {},
     {rename("bob", "Cy"), rename("dan", "Ann")},
     {"Zoe Admin, Ann, Cy, Cy (cy), Cy (dan), Guest User | ",
      "Zoe Admin, Ann, Cy, Cy (cy), Ann (dan), Guest User | "}},
    {"into a name two rows show already, one extended",
     {{"ann", "Ann"}, {"bob", "Ann"}, {"cy", "Cy"}},
     {},
     {rename("cy", "Ann")},
     {"Zoe Admin, Ann, Ann (bob), Ann (cy), Guest User | "}},
    {"case and accent variants are other names; only the same bytes repeat",
     {{"ann", "Émile"}, {"bob", "Emile"}, {"cy", "émile"}, {"dan", decomposed}},
     {},
     {rename("dan", "Émile"), rename("bob", "ÉMILE"), rename("cy", "Emile")},
     {"Zoe Admin, Emile, Émile, émile, Émile (dan), Guest User | ",
      "Zoe Admin, ÉMILE, Émile, émile, Émile (dan), Guest User | ",
      "Zoe Admin, ÉMILE, Émile, Emile, Émile (dan), Guest User | "}},
    {"a full name that is another row's extended name",
     {{"ann", "Ann"}, {"bob", "Ann"}, {"cy", "Cy"}},
     {},
     {rename("cy", "Ann (bob)"), rename("bob", "Bob"), rename("bob", "Ann")},
     {"Zoe Admin, Ann, Ann (bob), Ann (bob) (cy), Guest User | ",
      "Zoe Admin, Ann, Bob, Ann (bob) (cy), Guest User | ",
      "Zoe Admin, Ann, Ann (bob), Ann (bob) (cy), Guest User | "}},
    {"an extended name that another row shows as its full name stays repeated",
     {{"bo", "Bob"}, {"cy", "Bob"}, {"x", "Bob (cy)"}, {"dan", "Dan"}},
     {},
     {rename("dan", "Bob"), rename("x", "Xi"), rename("dan", "Dan")},
     {"Zoe Admin, Bob, Bob (cy), Bob (cy) (x), Bob (dan), Guest User | ",
      "Zoe Admin, Bob, Bob (cy), Xi, Bob (dan), Guest User | ",
      "Zoe Admin, Bob, Bob (cy), Xi, Dan, Guest User | "}},
    {"added above the holder of its name, then the extended holders removed or renamed",
     {{"ann", "Ann"}},
     {},
     {add("ada", "Ann"), add("amy", "Ann"), remove("ann"), rename("ada", "Ada")},
     {"Zoe Admin, Ann, Ann (ann), Guest User | ", "Zoe Admin, Ann, Ann (amy), Ann (ann), Guest User | ",
      "Zoe Admin, Ann, Ann (amy), Guest User | ", "Zoe Admin, Ada, Ann (amy), Guest User | "}},
    {"groups: renamed into a name shown below, added with it, the extended one removed",
     {},
     {{"alpha", "Team"}, {"beta", "Crew"}},
     {renameGroup("beta", "Team"), addGroup("gamma", "Team"), removeGroup("alpha"),
      renameGroup("beta", "Crew")},
     {"Zoe Admin, Guest User | Team, Team (alpha)",
      "Zoe Admin, Guest User | Team, Team (gamma), Team (alpha)",
      "Zoe Admin, Guest User | Team, Team (gamma)", "Zoe Admin, Guest User | Crew, Team (gamma)"}},
};

// The parameter pairs a table row with the way repeated names are found: true for the pass over
// the whole list, false for the update that looks at the holders only.
class RepeatedNames : public NotifiedFixture,
                      public ::testing::WithParamInterface<std::pair<RepeatedNameCase, bool>> {
protected:
    // The administrator and the guest frame each expected text: "Zoe Admin" stands first and
    // "Guest User" last among the users. Ids follow the order in the table, so the second user
    // listed gets uid 601.
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501).guest(true).loggedIn("zoe");
        std::int64_t uid = 600;
        for (const auto& [name, fullName] : GetParam().first.users)
            builder.user(name, fullName, uid++);
        std::int64_t gid = 700;
        for (const auto& [name, realName] : GetParam().first.groups)
            builder.group(name, realName, gid++, {});
    }

    // Makes the change on the machine and lets the scheduler deliver it. The lookups for the
    // removals are dereferenced unchecked, so a step has to name an entry that exists at that
    // point in its case.
    void apply(const Step& step) {
        switch (step.kind) {
        case Step::Kind::renameUser:
            changeUser(step.name, [&](UserData& user) { user.fullName = step.fullName; });
            break;
        case Step::Kind::addUser:
            addToMachine(step.name, step.fullName, nextUid++);
            break;
        case Step::Kind::removeUser:
            machine->removeUser(machine->userByName(step.name)->guid);
            break;
        case Step::Kind::renameGroup:
            changeGroup(step.name, [&](GroupData& group) { group.realName = step.fullName; });
            break;
        case Step::Kind::addGroup: {
            GroupData group;
            // Derived from the name, so two groups added in one case get different guids as long
            // as their names differ.
            group.guid = "G-" + step.name;
            group.name = step.name;
            group.realName = step.fullName;
            group.gid = nextGid++;
            machine->addGroup(group);
            break;
        }
        case Step::Kind::removeGroup:
            machine->removeGroup(machine->groupByName(step.name)->guid);
            break;
        }
        // The rows follow the directory through queued work. Read before the queue is empty, they
        // could still show the names from before the step.
        scheduler.runUntilIdle();
    }

    // The separator is written even when there are no groups, which is why the expected texts of
    // the user cases end in " | " with a trailing space.
    static std::string shown(AccountsController& c) {
        return joined(c.users.peek(), false) + " | " + joined(c.groups.peek(), false);
    }

    // Added entries count up from well above the ids build() hands out from 600 and 700, so a new
    // uid or gid does not collide with a listed one.
    std::int64_t nextUid = 900;
    std::int64_t nextGid = 950;
};

// Both ways are held against the same written texts rather than against each other, so a mistake
// they share fails as well.
TEST_P(RepeatedNames, EachChangeShowsWhatTheWholeListPassShows) {
    const auto& [c, wholeList] = GetParam();
    // The loop indexes shown by the step number, so a shorter list would be read past its end.
    ASSERT_EQ(c.steps.size(), c.shown.size());
    auto& controller = load();
    // Switched after the list is loaded and before the first step, so that each step runs in the
    // chosen way.
    controller.setRepeatedNamesByFullPassForTesting(wholeList);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        apply(c.steps[i]);
        EXPECT_EQ(shown(controller), c.shown[i]) << c.title << ", after step " << i;
    }
}

// Puts the two runs of a case side by side, holders first. The test names below rely on that
// pairing.
std::vector<std::pair<RepeatedNameCase, bool>> bothWays() {
    std::vector<std::pair<RepeatedNameCase, bool>> cases;
    for (const auto& c : repeatedNameCases) {
        cases.emplace_back(c, false);
        cases.emplace_back(c, true);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, RepeatedNames, ::testing::ValuesIn(bothWays()),
                         [](const ::testing::TestParamInfo<std::pair<RepeatedNameCase, bool>>& param) {
                             // Halving the index gives both runs the number of their table row:
                             // index 5 becomes "2_wholeList", the second run of the third case.
                             // The titles cannot serve here, as GoogleTest allows only letters,
                             // digits and underscores in these names.
                             return std::to_string(param.index / 2) +
                                    (param.param.second ? "_wholeList" : "_holders");
                         });

} // namespace
