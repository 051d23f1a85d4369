#pragma once
// The pane's root view on a machine of the test's making: fresh shared
// controllers, the directory's notifier, the administrator prompt over the
// view's window, a recording service host and the test driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountsController.h"
#include "advanced-options/AccountAdvancedController.h"
#include "core/AccountsCache.h"
#include "core/ManagedPreferencesController.h"
#include "core/PreferencesController.h"
#include "extension/AccountsExtension.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "login/LoginController.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform-sheets/HelpSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryNotifier.h"
#include "platform/HelpViewer.h"
#include "server/ServersController.h"
#include "shared/Authentication.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"
#include "ui/ViewHost.h"
#include "views/AccountsView.h"

namespace pane::testing {

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        MachineBuilder builder(folder.path());
        build(builder);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        notifier = std::make_unique<DirectoryNotifier>(machine);
        AccountsService::shared().setServiceHost(serviceHost);
    }
    void TearDown() override {
        prompt.reset();
        ui.reset();
        host.reset();
        view.reset();
        scheduler.runUntilIdle();
        notifier.reset();
        AccountsService::shared().setServiceHost(nullptr);
        reset();
        AccountAdministration::setMachine(nullptr);
    }
    static void reset() { resetProcessStateForTesting(); }
    // The machine a test starts from.
    virtual void build(MachineBuilder& builder) {
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam", 502)
            .user("bea", "Bea", 503)
            .guest(true)
            .group("team", "Team", 600, {"adam", "bea"})
            .loggedIn("zoe");
    }

    // Shows the pane and lets the first load finish.
    AccountsView& show() {
        view = std::make_shared<AccountsView>();
        host = std::make_unique<ui::ViewHost>(view);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
        prompt = std::make_unique<CredentialPrompt>(host->window());
        help = std::make_unique<HelpSheet>(host->window());
        ui->settle();
        return *view;
    }
    AccountsController& controller() { return AccountsController::shared(); }

    // Answers the administrator prompt that is up.
    void answerPrompt(const std::string& name, const std::string& password) {
        ASSERT_TRUE(ui->screen().has(ui::Role::secureField, "Password")) << ui->outline();
        ui->type("Name", name);
        ui->type("Password", password);
        ui->pressKey("return");
    }

    // The rows of a section, as their display names.
    std::vector<std::string> rowNames(const std::string& sectionId) const {
        std::vector<std::string> names;
        const auto section = ui->pane().byIdIfAny(sectionId);
        if (!section)
            return names;
        for (const auto& row : section->node().children)
            if (!row->id.empty() && row->id.rfind("add-", 0) != 0)
                names.push_back(ui::textsOf(*row).empty() ? std::string() : ui::textsOf(*row).front());
        return names;
    }

    // The new user's row arrives with the directory's notification.
    void listUser(const std::string& name) {
        scheduler.runUntilIdle();
        ASSERT_TRUE(machine->userByName(name)) << name << " is not on the machine";
        ui->settle();
    }

public:
    // The listed user or group with that short name, or none (tables of cases call it too).
    AccountRef account(const std::string& shortName) {
        for (const auto& user : controller().users.peek())
            if (user->unixName() == shortName)
                return user;
        for (const auto& group : controller().groups.peek())
            if (group->unixName() == shortName)
                return group;
        return nullptr;
    }

protected:
    TestScheduler scheduler;
    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<DirectoryNotifier> notifier;
    std::shared_ptr<RecordingServiceHost> serviceHost = std::make_shared<RecordingServiceHost>();
    std::shared_ptr<AccountsView> view;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
    std::unique_ptr<CredentialPrompt> prompt;
    std::unique_ptr<HelpSheet> help;
};

} // namespace pane::testing
