// What each code of the manager's four code sets shows, for the user and the device.

#include <optional>
#include <ostream>
#include <string>

#include "SSOFixture.h"

namespace pane::testing {
namespace {

using ui::Color;

// Picks the status property a row's code is written to and the controller property read back
// afterwards. Adding a value needs a branch in one of the two change lambdas and a case in the
// switch below, or the row would run with its code never applied.
enum class Field { method, userRegistration, deviceRegistration, userAction, deviceAction, token };

struct CodeCase {
    const char* name;
    Field field;
    std::int64_t code;
    std::string text;
    std::optional<Color> color; // for the fields with a badge
    // Read for the method rows alone. The other rows carry false here, but the test replaces it
    // with true, so their value has no effect.
    bool passwordSynced;        // for the methods
    std::string error;          // empty: nothing logged
};

// Each set is covered over its known codes plus at least one outside them, either above the range
// or below it, such as -1 for the user registration. The two action sets differ in length: code 3
// is "Authenticate" for a user, but already "Unknown" with a logged error for a device.
const CodeCase codeCases[] = {
    {"method none", Field::method, 0, "None", {}, false, ""},
    {"method password", Field::method, 1, "Password", {}, true, ""},
    {"method key", Field::method, 2, "Sealcore key", {}, false, ""},
    {"method card", Field::method, 3, "SmartCard", {}, false, ""},
    {"method outside", Field::method, 4, "Unknown", {}, false, "Unknown user SSO auth method."},
    {"user not registered", Field::userRegistration, 0, "Not registered", Color::quaternaryLabel, false, ""},
    {"user in progress", Field::userRegistration, 1, "Registration in progress", Color::yellow, false, ""},
    {"user registered", Field::userRegistration, 2, "Registered", Color::green, false, ""},
    {"user failed", Field::userRegistration, 3, "Registration failed", Color::red, false, ""},
    {"user registration outside", Field::userRegistration, -1, "Unknown", Color::quaternaryLabel, false,
     "Unknown user SSO registration status."},
    {"device not registered", Field::deviceRegistration, 0, "Not registered", Color::quaternaryLabel, false,
     ""},
    {"device in progress", Field::deviceRegistration, 1, "Registration in progress", Color::yellow, false,
     ""},
    {"device registered", Field::deviceRegistration, 2, "Registered", Color::green, false, ""},
    {"device failed", Field::deviceRegistration, 3, "Registration failed", Color::red, false, ""},
    {"device registration outside", Field::deviceRegistration, 4, "Unknown", Color::quaternaryLabel, false,
     "Unknown device SSO registration status."},
    {"user action none", Field::userAction, 0, "", {}, false, ""},
    {"user register", Field::userAction, 1, "Register", {}, false, ""},
    {"user repair", Field::userAction, 2, "Repair", {}, false, ""},
    {"user authenticate", Field::userAction, 3, "Authenticate", {}, false, ""},
    {"user action outside",
     Field::userAction,
     7,
     "Unknown",
     {},
     false,
     "Unknown user SSO registration action."},
    {"device action none", Field::deviceAction, 0, "", {}, false, ""},
    {"device register", Field::deviceAction, 1, "Register", {}, false, ""},
    {"device repair", Field::deviceAction, 2, "Repair", {}, false, ""},
    {"device authenticate", Field::deviceAction, 3, "Unknown", {}, false, "Unknown device SSO action."},
    {"device action outside", Field::deviceAction, 9, "Unknown", {}, false, "Unknown device SSO action."},
    {"no tokens", Field::token, 0, "No SSO tokens", Color::quaternaryLabel, false, ""},
    {"tokens present", Field::token, 1, "SSO tokens present", Color::green, false, ""},
    {"tokens expired", Field::token, 2, "SSO tokens expired", Color::red, false, ""},
    {"token outside", Field::token, 3, "Unknown", Color::quaternaryLabel, false,
     "Unknown user SSO token status."},
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const CodeCase& row, std::ostream* out) {
    *out << row.name;
}

class StatusCodeTest : public SSOFixture, public ::testing::WithParamInterface<CodeCase> {};

// Decides which controller function an expected error must name, since the user and the device
// statuses are read by separate functions.
bool isDeviceField(Field field) {
    return field == Field::deviceRegistration || field == Field::deviceAction;
}

TEST_P(StatusCodeTest, ShowsTheTextColourAndFlagOfTheCode) {
    const auto& row = GetParam();
    auto user = userNamed("ana");
    // One field at most is overwritten, so whatever else the fixture put in the status stays as it
    // was. A device row leaves the user's status untouched here, and a user row does the same in
    // the device lambda.
    changeUser("ana", [&](auto& status) {
        if (row.field == Field::method)
            status.authenticationMethod = row.code;
        if (row.field == Field::userRegistration)
            status.registrationStatus = row.code;
        if (row.field == Field::userAction)
            status.actionButtonAction = row.code;
        if (row.field == Field::token)
            status.tokenStatus = row.code;
    });
    // This has to come before the first call of shared() below, or the controller would read the
    // device status without the row's code.
    changeDevice([&](auto& status) {
        if (row.field == Field::deviceRegistration)
            status.registrationStatus = row.code;
        if (row.field == Field::deviceAction)
            status.actionButtonAction = row.code;
    });
    auto& controller = SSOController::shared(); // its creation reads the device
    controller.user = user;
    // The properties are read with peek() only after the queued work has run. Reading them earlier
    // could show the values from before the update.
    scheduler.runUntilIdle();

    std::string text;
    // Stays empty for the method and action fields, whose rows have no expected colour either.
    std::optional<Color> color;
    switch (row.field) {
    case Field::method:
        text = controller.userAuthMethod.peek();
        break;
    case Field::userRegistration:
        text = controller.userRegistrationStatus.peek();
        color = controller.userRegistrationStatusColor.peek();
        break;
    case Field::deviceRegistration:
        text = controller.deviceRegistrationStatus.peek();
        color = controller.deviceRegistrationStatusColor.peek();
        break;
    case Field::userAction:
        text = controller.userRegistrationActionTitle.peek();
        break;
    case Field::deviceAction:
        text = controller.deviceRegistrationActionTitle.peek();
        break;
    case Field::token:
        text = controller.userTokenStatus.peek();
        color = controller.userTokenStatusColor.peek();
        break;
    }
    EXPECT_EQ(text, row.text);
    // A row without a colour skips the comparison, so the empty value means "not checked" and not
    // "must have no colour".
    if (row.color) {
        EXPECT_EQ(color, row.color);
    }
    // Only the password method syncs the password; the other fixture codes keep it.
    const bool synced = row.field == Field::method ? row.passwordSynced : true;
    EXPECT_EQ(user->ssoPasswordSynced.peek(), synced);
    // Holds for the rows with an unknown code too: such a code changes the text and logs an error,
    // but does not turn single sign-on off for the user.
    EXPECT_TRUE(user->ssoEnabled.peek());

    // Keeps the error records alone, so messages of other levels neither fail a row with a known
    // code nor count towards the single error of an unknown one.
    const auto errors = [&] {
        std::vector<LogRecord> out;
        for (const auto& record : log.records())
            if (record.level == LogLevel::error)
                out.push_back(record);
        return out;
    }();
    if (row.error.empty()) {
        EXPECT_TRUE(errors.empty()) << log.joined();
    } else {
        // An assertion that ends the test, because the lines below index errors[0] and would read
        // past an empty vector.
        ASSERT_EQ(errors.size(), 1u) << log.joined();
        EXPECT_EQ(errors[0].message, row.error);
        // Searched as a part of the recorded function, so a class name or return type around it
        // does not matter.
        const char* function = isDeviceField(row.field) ? "updateDeviceSSOStatus()" : "updateUserSSOStatus()";
        EXPECT_NE(errors[0].function.find(function), std::string::npos) << errors[0].function;
        EXPECT_NE(errors[0].file.find("SSOController"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(CodeSets, StatusCodeTest, ::testing::ValuesIn(codeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "method none" becomes "method_none". Two row
                             // names that differ only in punctuation would collide, and the names
                             // must be unique within the suite.
                             std::string name = param.param.name;
                             // The cast matters because std::isalnum is undefined for a negative
                             // char.
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace pane::testing
