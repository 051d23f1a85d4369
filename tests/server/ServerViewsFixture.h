#pragma once
// The network account server row on a simulated machine, with the test driver
// and an administrator prompt that answers as the test scripts it.

#include <memory>
#include <string>
#include <vector>

#include "ServersFixture.h"
#include "server/ServerOverviewView.h"
#include "support/FakePrompt.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

namespace pane::testing {

class ServerViewsFixture : public ServersFixture {
protected:
    void TearDown() override {
        ui.reset();
        host.reset();
        row.reset();
        scheduler.runUntilIdle();
        ServersFixture::TearDown();
    }

    void configure(std::vector<ConfiguredServerData> servers) {
        binding([&](DirectoryBindingSection& s) { s.servers = std::move(servers); });
    }
    // The row, its servers read once.
    void show() {
        controller().startUpdating();
        scheduler.runUntilIdle();
        row = std::make_shared<ServerOverviewView>(controller());
        host = std::make_unique<ui::ViewHost>(row);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
    }
    // A change of the configured servers, seen as the search policy changes.
    void refresh() {
        controller().refreshIfIdle();
        scheduler.runUntilIdle();
        ui->settle();
    }
    void openServers() {
        ASSERT_TRUE(ui->tap(ui->identified("edit-network-servers"))) << ui->refusal();
        ASSERT_TRUE(ui->screen().hasId("network-servers")) << ui->outline();
    }
    // Add, and the administrator's answer.
    void openAddSheet() {
        prompt.answerWith("ana", MachineBuilder::passwordFor("ana"));
        ASSERT_TRUE(ui->tap(ui->identified("add-server"))) << ui->refusal();
        ASSERT_TRUE(ui->sheet().has(ui::Role::textField, "server-address")) << ui->outline();
    }
    void typeInto(const std::string& identifier, const std::string& text) {
        ASSERT_TRUE(ui->type(ui->identified(identifier), text)) << ui->refusal();
    }
    // Lets the fetch of the address typed last run.
    void fetch() {
        scheduler.advance(0.5);
        scheduler.runUntilIdle();
        ui->settle();
    }
    void confirmAdd() { ASSERT_TRUE(ui->tap(ui->identified("add-server-confirm"))) << ui->refusal(); }
    bool addSheetShown() const {
        return ui->sheetShown() && ui->screen().has(ui::Role::form, "add-server-sheet");
    }
    bool serversSheetShown() const {
        return ui->sheetShown() && ui->screen().has(ui::Role::form, "network-servers-sheet");
    }
    // The list's row of a server, by its name.
    ui::Found serverRow(const std::string& name) const {
        const auto list = ui->screen().identified("network-servers-list");
        for (const auto& child : list.node().children)
            if (child->role == ui::Role::row && child->id == name)
                return ui::Found(child);
        throw ui::NotFound("no row “" + name + "” in:\n" + ui->outline());
    }
    void select(const std::string& name) { ASSERT_TRUE(ui->tap(serverRow(name))) << ui->refusal(); }
    // Each row's name and type label.
    std::vector<std::string> listedServers() const {
        std::vector<std::string> names;
        const auto list = ui->screen().identified("network-servers-list");
        for (const auto& child : list.node().children)
            if (child->role == ui::Role::row) {
                const auto texts = ui::textsOf(*child);
                names.push_back(texts.size() > 1 ? texts[0] + texts[1] : texts.front());
            }
        return names;
    }

    ScriptedPrompt prompt;
    std::shared_ptr<ServerOverviewView> row;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
};

} // namespace pane::testing
