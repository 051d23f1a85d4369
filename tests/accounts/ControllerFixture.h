/*
 * Gives each test its own small world for the accounts controller. SetUp clears the process-wide
 * state, lets the virtual build hook describe a machine in a temporary folder, and installs the
 * result for code that looks the machine up later. No controller is made here: a test calls load()
 * when it wants a filled one, or takes shared() itself to look at it before its queued load has
 * run. The name helpers turn account lists into strings, so that a test can compare contents and
 * order at once.
 */
#pragma once
// A machine installed as the account-administration service's machine, fresh
// shared controllers and cache, a test scheduler and a capturing log.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "login/LoginController.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "support/TestSupport.h"

namespace pane::testing {

class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        MachineBuilder builder(folder.path());
        build(builder);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        reset();
        // Uninstalled last, so the machine is still in place while the shared state is being
        // reset.
        AccountAdministration::setMachine(nullptr);
    }
    static void reset() { resetProcessStateForTesting(); }
    // The machine a test starts from; a fixture or test may build its own.
    virtual void build(MachineBuilder& builder) {
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam", 502)
            .user("bea", "Bea", 503)
            .guest(true)
            .group("staff", "Staff", 20, {"zoe", "adam"})
            .group("team", "Team", 600, {"adam", "bea"})
            .loggedIn("zoe");
    }

    AccountsController& load() {
        auto& controller = AccountsController::shared();
        // Taking the shared controller only queues its load; draining the scheduler is what fills
        // the lists.
        scheduler.runUntilIdle();
        return controller;
    }

    template <typename T> static std::vector<std::string> names(const std::vector<std::shared_ptr<T>>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list)
            out.push_back(entry->displayName.peek());
        return out;
    }
    template <typename T>
    static std::vector<std::string> shortNames(const std::vector<std::shared_ptr<T>>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list)
            out.push_back(entry->unixName());
        return out;
    }

    // Changes the machine alone and posts no notification, so a controller that is already loaded
    // isn't told from here. With admin set, the administrators' group must already exist, because
    // the lookup result is dereferenced unchecked.
    void addToMachine(const std::string& name, const std::string& fullName, std::int64_t uid,
                      bool admin = false) {
        UserData user;
        user.guid = "G-" + name;
        user.name = name;
        user.fullName = fullName;
        user.uid = uid;
        user.home = "/Users/" + name;
        machine->addUser(user);
        if (admin) {
            auto group = machine->groupByName(Machine::adminGroupName);
            group->members.push_back(name);
            machine->updateGroup(*group);
        }
    }

    TestScheduler scheduler;
    // Declared before the machine, so it is destroyed after the fixture's own reference to the
    // machine is dropped.
    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
};

} // namespace pane::testing
