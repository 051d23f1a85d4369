#pragma once
// A machine with single sign-on state installed as the platform's machine, a
// fresh process state, a test scheduler and a capturing log.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Account.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "single-sign-on/SSOController.h"
#include "support/TestSupport.h"

namespace pane::testing {

class SSOFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        builder.admin("ana", "Ana", 501).user("ben", "Ben", 502).loggedIn("ana");
        build(builder);
        builder.singleSignOn(signOn);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // More of the machine (applications, users) for one fixture.
    virtual void build(MachineBuilder&) {}

    // A registered user with every code in its table, and an enabled device.
    static SingleSignOnSection::User registeredUser() {
        SingleSignOnSection::User user;
        user.enabled = true;
        user.loginUserName = "ana@example.org";
        user.authenticationMethod = 1;
        user.registrationStatus = 2;
        user.actionButtonAction = 2;
        user.actionButtonEnabled = true;
        user.tokenStatus = 1;
        user.authenticateButtonEnabled = true;
        return user;
    }
    static SingleSignOnSection::Device enabledDevice() {
        SingleSignOnSection::Device device;
        device.enabled = true;
        device.registeredExtensionName = "Example Sign-On";
        device.registrationStatus = 2;
        return device;
    }

    std::shared_ptr<User> userNamed(const std::string& name) {
        return std::make_shared<User>(UserRecord::make(machine, *machine->userByName(name)));
    }
    void changeUser(const std::string& name, const std::function<void(SingleSignOnSection::User&)>& change) {
        machine->updateSection<SingleSignOnSection>(
            [&](SingleSignOnSection& section) { change(section.users[name]); });
    }
    void changeDevice(const std::function<void(SingleSignOnSection::Device&)>& change) {
        machine->updateSection<SingleSignOnSection>(
            [&](SingleSignOnSection& section) { change(section.device); });
    }
    // The controller with the user shown and its refresh run.
    SSOController& showing(const std::shared_ptr<User>& user) {
        auto& controller = SSOController::shared();
        controller.user = user;
        scheduler.runUntilIdle();
        return controller;
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
    SingleSignOnSection signOn = [] {
        SingleSignOnSection section;
        section.device = enabledDevice();
        section.users["ana"] = registeredUser();
        return section;
    }();
};

} // namespace pane::testing
