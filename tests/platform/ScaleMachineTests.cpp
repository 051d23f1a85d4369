/*
 * Checks the generator of large test machines by building one from a number of users and groups,
 * saving it and loading it back. The loaded machine must have unique short names, members that
 * exist, the expected number of administrators and a login that can make changes. Further tests
 * check the spread of display names, that equal options give equal files, and that a count of zero
 * is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ScaleMachine.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;
namespace fs = std::filesystem;

namespace {

// In UTF-8 a letter outside ASCII consists of bytes from 0x80 up. The cast matters where char is
// signed: 0xC3 would read as -61 and fail the comparison.
bool hasAccent(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// users and groups are passed to the generator; administrators is only the number expected to come
// out.
struct Size {
    int users;
    int groups;
    int administrators;
};

class ScaleMachineFile : public ::testing::TestWithParam<Size> {
protected:
    TemporaryFolder folder;
};

} // namespace

TEST_P(ScaleMachineFile, LoadsWithEveryRecordResolvable) {
    const auto size = GetParam();
    const auto file = folder / "scale.json";
    scale_machine::make({.users = size.users, .groups = size.groups})->saveTo(file);

    const auto machine = Machine::load(file);
    const auto users = machine->users();
    const auto groups = machine->groups();
    ASSERT_EQ(users.size(), static_cast<std::size_t>(size.users));
    ASSERT_EQ(groups.size(), static_cast<std::size_t>(size.groups));

    std::set<std::string> names;
    // A missing name counts as empty text, which the check for "" below then catches.
    for (const auto& user : users)
        names.insert(user.name.value_or(""));
    for (const auto& group : groups)
        names.insert(group.name);
    // Both kinds share one set, so a user and a group of the same name would also make it too
    // small: 12 users and 3 groups must give 15 names.
    EXPECT_EQ(names.size(), users.size() + groups.size()) << "short names are unique across users and groups";
    EXPECT_FALSE(names.contains(""));

    for (const auto& group : groups) {
        for (const auto& member : group.members)
            EXPECT_TRUE(machine->userByName(member)) << group.name << " lists " << member;
    }
    const auto administrators = std::count_if(users.begin(), users.end(), [&](const UserData& user) {
        return machine->isAdministrator(*user.name);
    });
    EXPECT_EQ(administrators, size.administrators);
    EXPECT_TRUE(machine->isAdministrator(machine->loginName())) << "the logged-in user can make changes";
    EXPECT_TRUE(machine->verifyPassword(machine->loginName(), scale_machine::password));
}

// One user and one group is the smallest machine that make accepts, as zero of either throws.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaleMachineFile,
                         ::testing::Values(Size{1, 1, 1}, Size{12, 3, 1}, Size{2'500, 250, 3}),
                         [](const auto& test) {
                             // GoogleTest needs unique names of letters and digits here; the last
                             // size becomes 2500Users250Groups.
                             return std::to_string(test.param.users) + "Users" +
                                    std::to_string(test.param.groups) + "Groups";
                         });

TEST(ScaleMachine, NamesHaveAccentsAndSomeDisplayNamesRepeat) {
    const auto machine = scale_machine::make({.users = 200, .groups = 30});
    std::set<std::string> shown;
    int repeated = 0;
    int accented = 0;
    for (const auto& user : machine->users()) {
        // insert reports false for a name already seen, so a name shown three times adds two.
        repeated += !shown.insert(user.fullName).second;
        accented += hasAccent(user.fullName);
    }
    EXPECT_GE(repeated, 5);
    EXPECT_LE(repeated, 20) << "most display names differ";
    EXPECT_GE(accented, 50);
    std::set<std::string> groupNames;
    for (const auto& group : machine->groups())
        groupNames.insert(group.realName);
    EXPECT_LT(groupNames.size(), machine->groups().size()) << "some groups share a display name";
}

TEST(ScaleMachine, TheSameOptionsWriteTheSameFile) {
    TemporaryFolder folder;
    scale_machine::make({.users = 300, .groups = 30})->saveTo(folder / "one.json");
    scale_machine::make({.users = 300, .groups = 30})->saveTo(folder / "two.json");
    // Compares the text of both files, so a generator that used the time or an unseeded random
    // source would fail here.
    EXPECT_EQ(readFile(folder / "one.json"), readFile(folder / "two.json"));
}

TEST(ScaleMachine, RefusesAnEmptyMachine) {
    EXPECT_THROW(scale_machine::make({.users = 0, .groups = 5}), std::invalid_argument);
    EXPECT_THROW(scale_machine::make({.users = 5, .groups = 0}), std::invalid_argument);
}
