#pragma once
// A user's detail sheet on a machine of the test's making, with scripted
// answers to the administrator prompt.

#include <functional>
#include <string>

#include "support/FakePrompt.h"
#include "views/ViewFixture.h"

namespace pane::testing {

class UserSheetFixture : public ViewFixture {
protected:
    void build(MachineBuilder& builder) override {
        if (arrange) {
            arrange(builder);
            return;
        }
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam", 502)
            .user("bea", "Bea", 503)
            .group("team", "Team", 600, {"adam", "bea"})
            .loggedIn("zoe");
    }
    void TearDown() override {
        answers.reset();
        ViewFixture::TearDown();
    }
    // Starts again on the machine `arrange` builds.
    void rebuild(std::function<void(MachineBuilder&)> machineToBuild) {
        TearDown();
        arrange = std::move(machineToBuild);
        SetUp();
    }
    void showPane() {
        view = std::make_shared<AccountsView>();
        host = std::make_unique<ui::ViewHost>(view);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
        answers = std::make_unique<ScriptedPrompt>();
        ui->settle();
    }

public:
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
        ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    }
    // Whether the frontmost sheet shows a node with that identifier.
    bool shows(const std::string& identifier) const {
        try {
            ui->sheet().identified(identifier);
            return true;
        } catch (const ui::NotFound&) {
            return false;
        }
    }
    std::string hashOf(const std::string& name) const { return machine->userByName(name)->passwordHash; }
    bool journalHas(const std::string& operation) const {
        for (const auto& entry : machine->journal().entries())
            if (entry.operation == operation)
                return true;
        return false;
    }

    std::function<void(MachineBuilder&)> arrange;
    std::unique_ptr<ScriptedPrompt> answers;
};

} // namespace pane::testing
