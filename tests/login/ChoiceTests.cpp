/*
 * Calls setAutoLoginUser once per row of a table and compares what the call leaves behind: the
 * platform's name, the validations, the analytics event, the returned record and the password
 * file. Each run starts with adam as the automatic login user and his password stored, so a choice
 * that must not touch the platform is seen to keep him. The rows hold functions instead of users
 * because the accounts are there only after the test body has loaded them.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>

#include "login/LoginFixture.h"
#include "platform/Analytics.h"

using namespace pane;
using pane::testing::LoginFixture;

namespace {

class Choices;
struct ChoiceCase {
    std::string name;
    std::function<std::shared_ptr<User>(AccountsController&)> choice;
    std::optional<std::string> platformAfter; // the name the platform holds afterwards
    bool validates;
    std::optional<bool> event;          // the payload's flag; none: no event
    std::optional<std::string> answers; // the record's short name returned
};
void PrintTo(const ChoiceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class Choices : public LoginFixture, public ::testing::WithParamInterface<ChoiceCase> {};

// Bea is answered and her event is sent, yet the platform keeps adam and nothing is validated. The
// user without a record gives neither event nor answer.
const std::vector<ChoiceCase> choiceCases = {
    {"Off", [](AccountsController&) { return std::shared_ptr<User>(); }, std::nullopt, true, false,
     std::nullopt},
    {"TheGuest", [](AccountsController& c) { return c.guest.peek(); }, "Guest", true, true, std::nullopt},
    {"AStandardUser", [](AccountsController&) { return AccountsCache::shared().user("bea"); }, "adam", false,
     true, "bea"},
    {"AUserWithoutRecord", [](AccountsController&) { return std::make_shared<User>(); }, "adam", false,
     std::nullopt, std::nullopt},
};

TEST_P(Choices, WriteValidateSendAndAnswer) {
    auto& accounts = load();
    const auto& param = GetParam();
    // An earlier choice: adam with a stored password.
    ASSERT_FALSE(LoginPreferences::sharedLoginPrefs()->setAutomaticLoginUser("adam", Secret("adam-pw")));
    validate();
    const auto passwordFile = *machine->resolve(LoginPreferences::passwordFile);
    ASSERT_TRUE(std::filesystem::exists(passwordFile));
    // Drops events from the setup, so those recorded later belong to the call under test.
    analytics::resetForTesting();
    // The setup may already have validated, so only the difference is compared.
    const int before = login().validationCount;

    const auto answer = login().setAutoLoginUser(param.choice(accounts));

    EXPECT_EQ(platformName(), param.platformAfter);
    EXPECT_EQ(login().validationCount - before, param.validates ? 1 : 0);
    const auto events = analytics::recordedEvents();
    if (param.event) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "com.velmora.auth.autologin");
        EXPECT_EQ(events[0].payload, (nlohmann::json{{"autologin_setup_prefs", *param.event}}));
    } else {
        EXPECT_TRUE(events.empty());
    }
    // No answer and an answer without a name both compare as nullopt.
    EXPECT_EQ(answer ? answer->name() : std::nullopt, param.answers);
    // Off and the guest leave no password behind; the others keep the earlier one.
    EXPECT_EQ(std::filesystem::exists(passwordFile), param.platformAfter == "adam");
}

INSTANTIATE_TEST_SUITE_P(LoginController, Choices, ::testing::ValuesIn(choiceCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
