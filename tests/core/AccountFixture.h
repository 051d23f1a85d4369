/*
 * Gives each account test its own simulated machine, with helpers that look up records by name,
 * wrap them in models or change the stored data. All helpers work on the machine that SetUp
 * installs, so a model and a later change concern the same account.
 */
#pragma once
// A small machine installed as the account-administration service's machine, a
// test scheduler and a fresh process state (an empty shared accounts cache).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Account.h"
#include "core/AccountsCache.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "support/TestSupport.h"

namespace pane::testing {

class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        // Called from SetUp and not from a constructor, so the override of a derived fixture is
        // the one that runs.
        build(builder);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // The machine every test starts from; a fixture may build its own.
    virtual void build(MachineBuilder& builder) {
        builder.admin("ana", "Ana Admin", 501)
            .user("ben", "Ben Standard", 502)
            .user("cleo", "Cleo Standard", 503)
            .guest()
            .group("staff", "Staff", 20, {"ana", "ben"})
            .group("team", "Team", 600);
    }

    UserRecordRef userRecord(const std::string& name) const {
        // The name must exist on the machine, since the lookup result is dereferenced at once. The
        // same holds for the other helpers that take a name.
        return UserRecord::make(machine, *machine->userByName(name));
    }
    GroupRecordRef groupRecord(const std::string& name) const {
        return GroupRecord::make(machine, *machine->groupByName(name));
    }
    std::shared_ptr<User> makeUser(const std::string& name) const {
        return std::make_shared<User>(userRecord(name));
    }
    std::shared_ptr<Group> makeGroup(const std::string& name) const {
        return std::make_shared<Group>(groupRecord(name));
    }
    void changeUser(const std::string& name, const std::function<void(UserData&)>& change) {
        // Works on a copy and writes it back, so the callback may even rename the user or clear
        // the name. A failed assertion leaves only this helper; the calling test goes on.
        auto data = *machine->userByName(name);
        change(data);
        ASSERT_TRUE(machine->updateUser(data));
    }
    void changeGroup(const std::string& name, const std::function<void(GroupData&)>& change) {
        auto data = *machine->groupByName(name);
        change(data);
        ASSERT_TRUE(machine->updateGroup(data));
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

} // namespace pane::testing
