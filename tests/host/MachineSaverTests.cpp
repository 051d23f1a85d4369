/*
 * Checks that changes to a machine reach its file through a queued save, that several changes
 * share one write, and that a failed save is reported and made good by the next change. The
 * fixture builds a machine with one admin and a file in a temporary folder, and a hook on the
 * machine's saves counts the writes or makes them fail. Tests change the machine, let the
 * scheduler run the queued work, then compare the counts, the reports and the file loaded again.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/TestScheduler.h"
#include "host/MachineSaver.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {
class MachineSaving : public ::testing::Test {
protected:
    void SetUp() override {
        machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
        // Only names the file; nothing is written until a save, which the first test relies on.
        machine->setFile(folder / "machine.json");
    }
    // The hook is static and captures the fixture, so it must be gone before the fixture is.
    void TearDown() override { Machine::setSaveHookForTesting(nullptr); }

    // Counts the machine file's writes from here on; fails them while `failing`.
    void watchSaves() {
        // `failing` is read at each save, so a test can change it after the hook is in place. A
        // failed write throws before the count and leaves `writes` as it was.
        Machine::setSaveHookForTesting([this](const std::filesystem::path&) {
            if (failing)
                throw std::runtime_error("disk full");
            ++writes;
        });
    }
    void turnOnGuestAccess() {
        machine->updateSection<FileSharingSection>(
            [](FileSharingSection& sharing) { sharing.guestAccess["smb"] = true; });
    }
    static Authorization ana() {
        return Authorization({}, {{"username", {Secret("ana")}}, {"password", {Secret("ana-pw")}}});
    }

    TemporaryFolder folder;
    TestScheduler scheduler;
    std::shared_ptr<Machine> machine;
    std::vector<std::string> reports;
    // Starts true, so a test that expects a write must clear it first.
    bool failing = true;
    int writes = 0;
};
} // namespace

TEST_F(MachineSaving, ABurstOfChangesIsSavedOnceOnTheMainQueue) {
    MachineSaver saver(machine);
    // Each save writes the temporary file once before renaming it over the machine file.
    failing = false;
    watchSaves();

    // A copy is edited; the machine sees the new name only through updateUser.
    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana Moreau";
    machine->updateUser(ana);
    machine->updateSection<PreferencesSection>(
        [](PreferencesSection& preferences) { preferences.values["a"]["b"] = 1; });
    // Two changes have been made and still there is no file, because the save waits for the
    // scheduler.
    EXPECT_FALSE(std::filesystem::exists(folder / "machine.json"));
    scheduler.runUntilIdle();
    Machine::setSaveHookForTesting(nullptr);
    EXPECT_EQ(writes, 1);
    auto saved = Machine::load(folder / "machine.json");
    EXPECT_EQ(saved->userByName("ana")->fullName, "Ana Moreau");
    EXPECT_EQ(saved->section<PreferencesSection>(), machine->section<PreferencesSection>());
}

TEST_F(MachineSaving, ASaveThatFailsIsReportedAndTriedAgainWithTheNextChange) {
    // Puts a good file on disk before the hook can fail a save, so there is an earlier state to
    // compare with below.
    machine->save();
    MachineSaver saver(machine, [this](const std::string& sentence) { reports.push_back(sentence); });
    watchSaves();

    turnOnGuestAccess();
    scheduler.runUntilIdle();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(reports, std::vector<std::string>{"The change could not be saved: " +
                                                (folder / "machine.json").string() + ": disk full"});
    // The machine in memory has the section, but the failed save left the earlier file readable
    // and unchanged.
    EXPECT_FALSE(Machine::load(machine->file())->section<FileSharingSection>());

    failing = false;
    // This change touches only the preferences, yet the save writes the whole machine, so the
    // guest access that failed before reaches the file in the same single write.
    machine->updateSection<PreferencesSection>(
        [](PreferencesSection& preferences) { preferences.values["a"]["b"] = 1; });
    scheduler.runUntilIdle();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reports.size(), 1u);
    const auto saved = Machine::load(machine->file());
    EXPECT_EQ(saved->section<FileSharingSection>(), machine->section<FileSharingSection>());
    EXPECT_EQ(saved->section<PreferencesSection>(), machine->section<PreferencesSection>());
}

TEST_F(MachineSaving, WhatTheWriteServiceSavedOrTookBackIsNeitherWrittenAgainNorReported) {
    machine->save();
    MachineSaver saver(machine, [this](const std::string& sentence) { reports.push_back(sentence); });
    NewGroup band;
    band.name = "band";
    // createGroup saves by itself, before the hook starts counting. The saver's own queued turn
    // must then find the file up to date, hence 0 writes below.
    ASSERT_TRUE(DirectoryAdministration(machine).createGroup(ana(), band));
    failing = false;
    watchSaves();
    scheduler.runUntilIdle();
    EXPECT_EQ(writes, 0);

    failing = true;
    NewGroup choir;
    choir.name = "choir";
    // The save inside createGroup fails and the group is taken back, so the saver has neither a
    // change to write nor a failure to report.
    const auto refused = DirectoryAdministration(machine).createGroup(ana(), choir);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, directory_status::saveFailed);
    scheduler.runUntilIdle();
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(reports.empty()) << "the write service's caller reports its own failure";
    EXPECT_TRUE(Machine::load(machine->file())->groupByName("band"));
}

TEST_F(MachineSaving, AtTheEndASaveWhoseTurnNeverCameIsMadeOnce) {
    MachineSaver saver(machine);
    failing = false;
    watchSaves();

    saver.saveIfPending();
    EXPECT_EQ(writes, 0) << "nothing was asked for";
    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana Moreau";
    machine->updateUser(ana);
    // Writes at once without the scheduler and settles the pending save, so the count stays at 1
    // when the queued turn runs later.
    saver.saveIfPending(); // the program stops before the main queue runs again
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Machine::load(folder / "machine.json")->userByName("ana")->fullName, "Ana Moreau");
    scheduler.runUntilIdle();
    EXPECT_EQ(writes, 1) << "the queued save finds nothing left to do";
}
