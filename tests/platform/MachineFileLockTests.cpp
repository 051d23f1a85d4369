// One program per machine file: the lock beside the file.

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "platform/MachineFileLock.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// The folder comes first because the machine's path is built from it.
struct MachineFileLockTest : ::testing::Test {
    TemporaryFolder folder;
    std::filesystem::path machine = folder / "machine.json";
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    void SetUp() override { std::ofstream(machine) << "{}"; }
};

} // namespace

TEST_F(MachineFileLockTest, ASecondHolderIsRefusedWithThePidOfTheFirst) {
    auto first = MachineFileLock::acquire(machine);
    ASSERT_TRUE(first) << first.error().localizedDescription;
    EXPECT_EQ(first->file(), folder / "machine.json.lock");

    // The first holder is still alive and in this same process. The lock must therefore exclude
    // holders within one process too, and the pid in the message is our own.
    auto second = MachineFileLock::acquire(machine);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().localizedDescription, machine.string() +
                                                       " is in use by another accounts-pane (pid " +
                                                       std::to_string(getpid()) + ")");
}

TEST_F(MachineFileLockTest, TheLockIsFreeAgainOnceItsHolderIsGone) {
    { auto first = MachineFileLock::acquire(machine); }
    // The first lock was released when its scope ended, with no explicit call.
    auto again = MachineFileLock::acquire(machine);
    EXPECT_TRUE(again) << again.error().localizedDescription;
}

TEST_F(MachineFileLockTest, TwoPathsToOneFileShareTheLock) {
    // The lock's name must come from the file the link leads to. Named after the link, the two
    // locks would be separate files and both calls would succeed.
    std::filesystem::create_symlink(machine, folder / "link.json");
    auto first = MachineFileLock::acquire(folder / "link.json");
    ASSERT_TRUE(first);
    EXPECT_FALSE(MachineFileLock::acquire(machine));
}

TEST_F(MachineFileLockTest, ALinkPlantedAtTheLocksNameIsNotWrittenThrough) {
    std::ofstream(folder / "elsewhere") << "kept";
    std::filesystem::create_symlink(folder / "elsewhere", folder / "machine.json.lock");
    // Opening the lock through the link could truncate or overwrite the other file, so acquire
    // must refuse and leave its text as it was.
    EXPECT_FALSE(MachineFileLock::acquire(machine));
    std::ifstream kept(folder / "elsewhere");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}
