/*
 * Surrounds each advanced-options test with a reset of process-wide state, because the edit model,
 * the account administration, the authentication and the restart handler are all reached through
 * statics. SetUp installs this test's machine and handler, and TearDown drains the scheduler
 * before taking them away. Tests typically call load, change properties of model() and call save,
 * which returns the record calls made since the load.
 */
#pragma once
// A machine with users carrying aliases and linked names, the shared edit
// model, a test scheduler, a capturing log and the record calls recorded.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "advanced-options/AccountAdvancedController.h"
#include "core/Account.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/RecordCalls.h"
#include "platform/Scripting.h"
#include "shared/Authentication.h"
#include "support/TestSupport.h"

namespace pane::testing {

class AdvancedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        // Each with() edits the user added just before it.
        builder.admin("zoe", "Zoe Admin", 501)
            .with([](UserData& u) { u.linkedOnlineNames = {"zoe@example.com"}; })
            .user("adam", "Adam", 502)
            .with([](UserData& u) {
                // The value identifiers 7 and 9 differ from the positions 0 and 1, so a mix-up of
                // the two shows in the tests.
                u.aliases = {{7, "adam.a"}, {9, "ad"}};
                u.linkedOnlineNames = {"A", "B"};
                u.authenticationAuthority = ";ShadowHash;";
            })
            .user("bea", "Bea", 503)
            .with([](UserData& u) {
                // This shell is not in the usual list, which makes bea the case for a shell that
                // has to be appended.
                u.shell = "/opt/fish";
                u.linkedOnlineNames = {"bea@example.com"};
            })
            .admin("max", "Max Admin", 504)
            .group("staff", "Staff", 20, {"zoe", "adam"})
            .group("team", "Team", 600, {"adam", "bea"})
            .loggedIn("zoe");
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        // The handler captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        Script::setRestartHandler([this](const RestartRequest& request) { restarts.push_back(request); });
    }
    void TearDown() override {
        // Queued tasks may still use the machine and the handler, so they run while both are in
        // place.
        scheduler.runUntilIdle();
        Script::setRestartHandler({});
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    AccountAdvancedController& model() { return AccountAdvancedController::shared(); }

    std::shared_ptr<User> user(const std::string& name) {
        // Every call makes a new User over a new record, so a test that compares identity must
        // keep the pointer. The name must exist, since the lookup result is dereferenced
        // unchecked.
        return std::make_shared<User>(UserRecord::make(machine, *machine->userByName(name)));
    }
    std::shared_ptr<Group> group(const std::string& name) {
        return std::make_shared<Group>(GroupRecord::make(machine, *machine->groupByName(name)));
    }

    // What an administrator's authentication leaves cached.
    void authenticated() {
        auto authorization = std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe"));
        Authentication::updateUnlockInfo(authorization);
        AccountAdministration::setWriteAuthorization(
            authorization); // as the authenticated operation holds it
    }
    // Loads, lets the linked names arrive, and records the calls from here on.
    void load(const AccountRef& account) {
        model().loadInfo(account);
        scheduler.runUntilIdle();
        // Recording starts after the drain and take() empties the list, so calls made while
        // loading do not appear in the result of save().
        record_calls::setRecording(true);
        record_calls::take();
    }
    std::vector<std::string> save() {
        model().saveInfo();
        // Part of a save runs as queued tasks; draining first lets their calls into the result.
        scheduler.runUntilIdle();
        return record_calls::take();
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
    std::vector<RestartRequest> restarts;
};

} // namespace pane::testing
