#include <gtest/gtest.h>

#include "foundation/TestScheduler.h"
#include "host/MachineSaver.h"
#include "platform/Machine.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

TEST(MachineSaver, ABurstOfChangesIsSavedOnceOnTheMainQueue) {
    TemporaryFolder folder;
    TestScheduler scheduler;
    std::shared_ptr<Machine> machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    machine->setFile(folder / "machine.json");
    MachineSaver saver(machine);
    // Each save writes the temporary file once before renaming it over the machine file.
    int writes = 0;
    Machine::setSaveHookForTesting([&](const std::filesystem::path&) { ++writes; });

    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana Moreau";
    machine->updateUser(ana);
    machine->updateSection<PreferencesSection>(
        [](PreferencesSection& preferences) { preferences.values["a"]["b"] = 1; });
    EXPECT_FALSE(std::filesystem::exists(folder / "machine.json"));
    scheduler.runUntilIdle();
    Machine::setSaveHookForTesting(nullptr);
    EXPECT_EQ(writes, 1);
    auto saved = Machine::load(folder / "machine.json");
    EXPECT_EQ(saved->userByName("ana")->fullName, "Ana Moreau");
    EXPECT_EQ(saved->section<PreferencesSection>(), machine->section<PreferencesSection>());
}
