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

    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana Moreau";
    machine->updateUser(ana);
    machine->updateSection<PreferencesSection>(
        [](PreferencesSection& preferences) { preferences.values["a"]["b"] = 1; });
    EXPECT_FALSE(std::filesystem::exists(folder / "machine.json"));
    scheduler.runUntilIdle();
    EXPECT_EQ(saver.saves(), 1);
    auto saved = Machine::load(folder / "machine.json");
    EXPECT_EQ(saved->userByName("ana")->fullName, "Ana Moreau");
    EXPECT_EQ(saved->section<PreferencesSection>(), machine->section<PreferencesSection>());
}

TEST(MachineSaver, AtTheEndASaveWhoseTurnNeverCameIsMadeOnce) {
    TemporaryFolder folder;
    TestScheduler scheduler;
    std::shared_ptr<Machine> machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    machine->setFile(folder / "machine.json");
    MachineSaver saver(machine);

    saver.saveIfPending();
    EXPECT_EQ(saver.saves(), 0) << "nothing was asked for";
    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana Moreau";
    machine->updateUser(ana);
    saver.saveIfPending(); // the program stops before the main queue runs again
    EXPECT_EQ(saver.saves(), 1);
    EXPECT_EQ(Machine::load(folder / "machine.json")->userByName("ana")->fullName, "Ana Moreau");
    scheduler.runUntilIdle();
    EXPECT_EQ(saver.saves(), 1) << "the queued save finds nothing left to do";
}
