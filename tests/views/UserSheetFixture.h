/*
 * Supplies the default accounts, with zoe as the logged-in administrator, and the helpers that
 * open a user's sheet and read the outcome from the machine.
 */
#pragma once
// A user's detail sheet on a machine of the test's making, with scripted
// answers to the administrator prompt.

#include <string>

#include "views/SheetFixture.h"

namespace pane::testing {

class UserSheetFixture : public SheetFixture {
protected:
    void defaultMachine(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam", 502)
            .user("bea", "Bea", 503)
            .group("team", "Team", 600, {"adam", "bea"})
            .loggedIn("zoe");
    }

public:
    // Public, because table steps call it through a reference to a fixture class, where a
    // protected member is out of reach. An unknown name gives null.
    std::shared_ptr<User> user(const std::string& shortName) {
        for (const auto& candidate : controller().users.peek())
            if (candidate->unixName() == shortName)
                return candidate;
        return nullptr;
    }

protected:
    void open(const std::string& shortName) {
        controller().selectedAccount = user(shortName);
        ui->settle();
        // An ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    }
    std::string hashOf(const std::string& name) const { return machine->userByName(name)->passwordHash; }
    bool journalHas(const std::string& operation) const {
        for (const auto& entry : machine->journal().entries())
            if (entry.operation == operation)
                return true;
        return false;
    }
};

} // namespace pane::testing
