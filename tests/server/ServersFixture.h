#pragma once
// A simulated machine for the directory-server tests: an administrator whose
// authorization is cached, the test scheduler, and helpers that script the
// binding service's answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/sections/DirectoryBindingSection.h"
#include "server/ServersController.h"
#include "shared/Authentication.h"
#include "support/TestSupport.h"

namespace pane::testing {

class ServersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        machine = MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).loggedIn("ana").build();
        machine->setFile(folder / "machine.json");
        AccountAdministration::setMachine(machine);
        Authentication::authorization =
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("ana"));
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    ServersController& controller() { return ServersController::shared(); }
    void binding(const std::function<void(DirectoryBindingSection&)>& change) {
        machine->updateSection<DirectoryBindingSection>(change);
    }
    DirectoryBindingSection section() const {
        return machine->section<DirectoryBindingSection>().value_or(DirectoryBindingSection{});
    }
    // Scripts what the service answers an address for one kind of request.
    void script(const std::string& address, const std::string& kind, nlohmann::json answer) {
        binding([&](DirectoryBindingSection& s) {
            if (!s.simulated.contains(address))
                s.simulated[address] = nlohmann::json::object();
            s.simulated[address][kind] = std::move(answer);
        });
    }
    static nlohmann::json certificate(const std::string& base64) { return {{"data", base64}}; }

    // Types an address and lets the fetch run to its end.
    void typeAddress(const std::string& address) {
        controller().fetchServerInfo(address);
        controller().updateAllRequiredInfoProvided();
        scheduler.advance(0.5);
        scheduler.runUntilIdle();
    }
    std::vector<std::string> setterLogOfRunning() {
        const auto running = controller().action.peek();
        return running ? running->setterLog() : std::vector<std::string>{};
    }

    TemporaryFolder folder;
    TestScheduler scheduler;
    CapturingLogSink logs;
    std::shared_ptr<Machine> machine;
};

} // namespace pane::testing
