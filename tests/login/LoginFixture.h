#pragma once
// The account controller's fixture with what the login options need: a hidden
// user, the administrator's authorization held, and short ways to set the
// platform's automatic-login state and read the picker's.

#include <memory>
#include <optional>
#include <string>

#include "accounts/ControllerFixture.h"
#include "login/LoginController.h"
#include "platform/LoginPreferences.h"
#include "platform/Preferences.h"
#include "platform/sections/BootDiskSection.h"

namespace pane::testing {

class LoginFixture : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
    }
    void build(MachineBuilder& builder) override {
        ControllerFixture::build(builder);
        builder.user("hal", "Hal Hidden", 504).with([](UserData& user) { user.hidden = true; });
    }

    LoginController& login() { return LoginController::shared(); }

    // What the platform names, as a person's earlier choice left it.
    void platformNames(const std::optional<std::string>& name) {
        preferences::setAppValue(LoginPreferences::userNameKey,
                                 name ? std::optional<preferences::Value>(*name) : std::nullopt,
                                 LoginPreferences::domain);
    }
    std::optional<std::string> platformName() const {
        return LoginPreferences::sharedLoginPrefs()->automaticLoginUser();
    }
    // The boot volume encrypted with Ossiter.
    void encrypt() {
        BootDiskSection disk;
        disk.ossiterEnabled = true;
        machine->setSection(disk);
    }

    // The short name the picker shows, "off" for none, "guest" for a record-less guest.
    std::string shown() {
        const auto& user = login().autoLoginUser.peek();
        if (!user)
            return "off";
        const auto record = user->userRecord();
        return record ? record->name().value_or("?") : "guest";
    }

    // A validation after the first load.
    void validate() {
        login().validateAutoLogin();
        scheduler.runUntilIdle();
    }
};

} // namespace pane::testing
