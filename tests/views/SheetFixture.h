#pragma once
// A detail sheet on the fixture's machine or one of the test's making, with
// scripted answers to the administrator prompt.

#include <functional>
#include <memory>
#include <string>

#include "support/FakePrompt.h"
#include "views/ViewFixture.h"

namespace pane::testing {

class SheetFixture : public ViewFixture {
protected:
    // The machine a test starts from unless it arranges its own.
    virtual void defaultMachine(MachineBuilder& builder) = 0;

    void build(MachineBuilder& builder) override {
        if (arrange)
            arrange(builder);
        else
            defaultMachine(builder);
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
    // Whether the frontmost sheet shows a node with that identifier.
    bool shows(const std::string& identifier) const {
        try {
            ui->sheet().identified(identifier);
            return true;
        } catch (const ui::NotFound&) {
            return false;
        }
    }

    std::function<void(MachineBuilder&)> arrange;
    std::unique_ptr<ScriptedPrompt> answers;
};

} // namespace pane::testing
