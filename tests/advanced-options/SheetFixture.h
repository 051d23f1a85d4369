#pragma once
// The two advanced-options sheets presented over a plain window by their
// modifiers, an administrator prompt that answers as scripted, and the driver.

#include <memory>

#include "AdvancedFixture.h"
#include "advanced-options/AdvancedViewModifiers.h"
#include "platform/AuthenticationConfiguration.h"
#include "support/FakePrompt.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

namespace pane::testing {

// The root a person opens the sheets from.
class SheetsRoot final : public ui::View {
public:
    ui::Element body() override {
        auto content = ui::Form({ui::Section({ui::Verbatim("Users")})});
        content = UserAdvancedViewModifier{ui::bind(showUser), [this] { ++userDismissed; }}.body(content);
        return GroupAdvancedViewModifier{ui::bind(showGroup), [this] { ++groupDismissed; }}.body(content);
    }
    ui::State<bool> showUser{false};
    ui::State<bool> showGroup{false};
    int userDismissed = 0;
    int groupDismissed = 0;
};

class SheetFixture : public AdvancedFixture {
protected:
    void SetUp() override {
        AdvancedFixture::SetUp();
        AuthenticationConfiguration::shared().registerRights({"system.preferences.accounts"});
        model();
        scheduler.runUntilIdle(); // the local group table has arrived
        root = std::make_shared<SheetsRoot>();
        host = std::make_unique<ui::ViewHost>(root);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
    }
    void TearDown() override {
        ui.reset();
        host.reset();
        root.reset();
        AdvancedFixture::TearDown();
    }

    // As the row's "Advanced Options…" does after its authentication.
    void openUser(const AccountRef& account) {
        model().loadInfo(account);
        root->showUser.set(true);
        ui->settle();
    }
    void openGroup(const AccountRef& account) {
        model().loadInfo(account);
        root->showGroup.set(true);
        ui->settle();
    }
    void okAsAdministrator() {
        prompt.answerWith("zoe", MachineBuilder::passwordFor("zoe"));
        ui->tap("OK");
    }

    ScriptedPrompt prompt;
    std::shared_ptr<SheetsRoot> root;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
};

} // namespace pane::testing
