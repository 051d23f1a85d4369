/*
 * Drives one parameterized test from a table of menu-extra states, each row giving the section
 * before, the switch value and what is expected afterwards. The test puts the section into the
 * fixture's machine, calls toggleMultiSessionEnable, then reads back the preference, the loaded
 * extras and the log. The preference is expected to follow the switch in every row, whatever
 * happens to the menu.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "login/LoginFixture.h"
#include "platform/sections/MenuExtrasSection.h"

using namespace pane;
using pane::testing::LoginFixture;

namespace {

constexpr const char* userMenu = "com.velmora.menuextra.velmorauser";
// The last number differs from the -10014 of an entry the controller adds, so an equal list
// afterwards shows that this entry stayed and was not replaced.
const MenuExtrasSection::Extra loadedUserMenu{userMenu, "file:///elsewhere/User.menu", -2};

struct SwitchingCase {
    std::string name;
    MenuExtrasSection before;
    bool enable;
    std::vector<MenuExtrasSection::Extra> after;
    std::optional<std::string> logged;
};
void PrintTo(const SwitchingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class Switching : public LoginFixture, public ::testing::WithParamInterface<SwitchingCase> {};

MenuExtrasSection extras(std::vector<MenuExtrasSection::Extra> loaded, std::int32_t lookupError = 0,
                         std::optional<std::string> failingPath = std::nullopt) {
    MenuExtrasSection section;
    section.loaded = std::move(loaded);
    section.lookupError = lookupError;
    section.failingPath = std::move(failingPath);
    return section;
}

const std::vector<SwitchingCase> switchingCases = {
    {"EnablingAddsTheMissingMenu",
     extras({}),
     true,
     {{userMenu, std::string("file://") + LoginController::userMenuExtraPath, -10014}},
     std::nullopt},
    {"EnablingAddsNothingTwice", extras({loadedUserMenu}), true, {loadedUserMenu}, std::nullopt},
    {"ALookupErrorChangesNoMenu", extras({}, -4), true, {}, "Could not locate menu extra: error -4."},
    {"DisablingRemovesTheMenu", extras({loadedUserMenu}), false, {}, std::nullopt},
    {"NoURLAddsNothing", extras({}, 0, LoginController::userMenuExtraPath), true, {}, std::nullopt},
};

TEST_P(Switching, WritesTheMachinePreferenceThenFixesTheMenu) {
    machine->setSection(GetParam().before);
    login().toggleMultiSessionEnable(GetParam().enable);
    EXPECT_EQ(preferences::copyAppValue("MultipleSessionEnabled", preferences::anyApplication),
              preferences::Value(GetParam().enable));
    EXPECT_EQ(machine->section<MenuExtrasSection>()->loaded, GetParam().after);
    // A row without a message demands silence about menu extras, so NoURLAddsNothing must fail
    // quietly.
    if (GetParam().logged)
        EXPECT_TRUE(log.contains(LogLevel::notice, *GetParam().logged)) << log.joined();
    else
        EXPECT_FALSE(log.contains("menu extra"));
}

INSTANTIATE_TEST_SUITE_P(LoginController, Switching, ::testing::ValuesIn(switchingCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
