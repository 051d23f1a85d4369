#pragma once
// A machine whose root folder has the login window's preference file and the
// "etc" folder, installed as the machine in use; a test scheduler, a capturing
// log, and the login controller with its accounts loaded, so that every
// validation counts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "login/LoginController.h"
#include "platform/AccountAdministration.h"
#include "platform/FileEvents.h"
#include "support/TestSupport.h"

namespace pane::testing {

class WatcherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path() / "root");
        build(builder);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        std::filesystem::create_directories(onDisk("/etc"));
        LoginController::shared().accountsLoaded = true;
        scheduler.runUntilIdle(); // what the login controller starts with, before a test counts steps
    }
    void TearDown() override {
        resetProcessStateForTesting();
        scheduler.runUntilIdle(); // the cancelled sources close their descriptors
        AccountAdministration::setMachine(nullptr);
    }
    virtual void build(MachineBuilder& builder) {
        builder.admin("zoe", "Zoe Admin", 501)
            .preference("com.velmora.vestrane", "HideAdminUsers", false)
            .loggedIn("zoe");
    }

    // Where a path of the simulated disk is.
    std::filesystem::path onDisk(const std::string& machinePath) const {
        return machine->rootFolder() / std::filesystem::path(machinePath).relative_path();
    }
    void append(const std::string& machinePath, const std::string& text) {
        std::ofstream(onDisk(machinePath), std::ios::app) << text;
    }
    // What the kernel has told so far reaches the handlers, and everything they start runs.
    void settle() {
        file_events::deliverPendingEvents();
        scheduler.runUntilIdle();
    }
    static int validations() { return LoginController::shared().validationCount; }

    TestScheduler scheduler;
    CapturingLogSink log;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

} // namespace pane::testing
