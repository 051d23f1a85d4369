/*
 * Checks how PreferencesController watches the preference file and the folder that holds the
 * password file. A seen change of the preference file validates once and cancels its source, and
 * after a pause of 0.010 on the scheduler's clock a new source is opened on the same path. The
 * folder source stays in place and leads to a validation only when the password file appears or
 * disappears. Tests change files on the machine's disk, call settle to have the events handled and
 * advance the clock by hand.
 */
#include <fcntl.h>

#include "core/PreferencesController.h"
#include "core/WatcherFixture.h"
#include "platform/AtomicFile.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* preferenceFile = PreferencesController::preferenceFilePath;
constexpr const char* wexpass = PreferencesController::wexpassFilePath;

// Asks for the descriptor's flags, which fails on a closed one. Numbers are reused, so the answer
// about an old descriptor means something only until the next open.
bool isOpen(int descriptor) {
    return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1;
}

using PreferenceFileWatcher = WatcherFixture;

TEST_F(PreferenceFileWatcher, AWriteValidatesOnceAndAWriteDuringThePauseIsNotSeen) {
    auto& controller = PreferencesController::shared();
    const auto firstSource = controller.vestranePreferenceFileSystemObject();
    ASSERT_TRUE(firstSource);
    const int firstDescriptor = controller.vestranePreferenceFileDescriptor();

    append(preferenceFile, " ");
    settle();
    EXPECT_EQ(validations(), 1);
    EXPECT_TRUE(firstSource->isCancelled());
    EXPECT_FALSE(isOpen(firstDescriptor)) << "the cancelled source closed its descriptor";

    // Inside the pause nothing watches the file.
    scheduler.advance(0.005);
    // Halfway through the pause. This write is not caught up later either: the count is 2 after
    // the third write, not 3.
    append(preferenceFile, " ");
    settle();
    EXPECT_EQ(validations(), 1);

    scheduler.advance(0.005);
    const auto rearmed = controller.vestranePreferenceFileSystemObject();
    ASSERT_TRUE(rearmed);
    EXPECT_NE(rearmed, firstSource);
    EXPECT_TRUE(isOpen(controller.vestranePreferenceFileDescriptor()));

    append(preferenceFile, " ");
    settle();
    EXPECT_EQ(validations(), 2);
    scheduler.advance(0.010);
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "one re-arm per seen event";
}

TEST_F(PreferenceFileWatcher, TheFileReplacedByARenameIsWatchedAnew) {
    auto& controller = PreferencesController::shared();
    // The rename puts a different file at the path, while the open descriptor still belongs to the
    // old one. Only opening the path again can see the append that follows.
    atomic_file::write(onDisk(preferenceFile), "{\"HideAdminUsers\": true}");
    settle();
    EXPECT_EQ(validations(), 1);
    scheduler.advance(0.010);

    append(preferenceFile, " ");
    settle();
    EXPECT_EQ(validations(), 2) << "the re-armed source watches the new file";
    EXPECT_TRUE(controller.vestranePreferenceFileSystemObject());
}

TEST_F(PreferenceFileWatcher, ALateCancelNeverClosesTheReArmedDescriptor) {
    auto& controller = PreferencesController::shared();
    append(preferenceFile, " ");
    file_events::deliverPendingEvents();
    // The handler, the validation and the cancelling task; the cancel handler waits.
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(scheduler.runNext());
    // Re-arms by hand while the first source's cancel handler is still queued. That handler must
    // close the descriptor it was made with and not the controller's current one, which by then is
    // the new one.
    controller.startLoginPreferencesMonitoring();
    const int rearmed = controller.vestranePreferenceFileDescriptor();
    scheduler.runUntilIdle();
    EXPECT_TRUE(isOpen(rearmed));
    append(preferenceFile, " ");
    settle();
    EXPECT_EQ(validations(), 2);
}

TEST_F(PreferenceFileWatcher, AFileMissingAtTheReArmEndsTheWatching) {
    auto& controller = PreferencesController::shared();
    fs::remove(onDisk(preferenceFile));
    settle();
    // The removal itself is an event of the watched file, so it still validates once before the
    // re-arm finds nothing to open.
    EXPECT_EQ(validations(), 1);
    scheduler.advance(0.010);
    EXPECT_FALSE(controller.vestranePreferenceFileSystemObject());
    EXPECT_EQ(controller.vestranePreferenceFileDescriptor(), -1);
    EXPECT_TRUE(
        log.contains(LogLevel::info, "Could not open /Library/Preferences/com.velmora.vestrane.plist"));

    // A new file at the path goes unseen, because no source is left and no further re-arm is
    // planned.
    writeFile(onDisk(preferenceFile), "{}");
    settle();
    EXPECT_EQ(validations(), 1);
}

TEST_F(PreferenceFileWatcher, NoSourceIsMadeOnAFailedOpen) {
    // Removed before the first call of shared, which makes the controller and opens its sources.
    fs::remove(onDisk(preferenceFile));
    auto& controller = PreferencesController::shared();
    EXPECT_FALSE(controller.vestranePreferenceFileSystemObject());
    EXPECT_EQ(controller.vestranePreferenceFileDescriptor(), -1);
    EXPECT_TRUE(controller.etcFileSystemObject()) << "the folder is watched all the same";
}

TEST_F(PreferenceFileWatcher, APathLeadingOutOfTheRootIsNotWatched) {
    TemporaryFolder outside;
    writeFile(outside / "elsewhere.plist", "{}");
    fs::remove(onDisk(preferenceFile));
    fs::create_symlink(outside / "elsewhere.plist", onDisk(preferenceFile));
    auto& controller = PreferencesController::shared();
    EXPECT_FALSE(controller.vestranePreferenceFileSystemObject());
    // Written by the machine's own path, so this would count if the link had been followed when
    // the source was opened.
    append("/Library/Preferences/com.velmora.vestrane.plist", " ");
    settle();
    EXPECT_EQ(validations(), 0);
}

TEST_F(PreferenceFileWatcher, AGoneControllerIsNotToldOfChanges) {
    PreferencesController::shared();
    PreferencesController::resetSharedForTesting();
    append(preferenceFile, " ");
    writeFile(onDisk(wexpass), "obscured");
    settle();
    // Gives a re-arm left over from the old controller the time to run; none may validate or bring
    // the shared controller back.
    scheduler.advance(0.010);
    EXPECT_EQ(validations(), 0);
    EXPECT_FALSE(PreferencesController::hasShared());
}

using PasswordFileWatcher = WatcherFixture;

TEST_F(PasswordFileWatcher, OnlyAChangeOfThePasswordFilesExistenceValidates) {
    auto& controller = PreferencesController::shared();
    EXPECT_FALSE(controller.wexpassFileExists);

    writeFile(onDisk(wexpass), "obscured");
    settle();
    EXPECT_EQ(validations(), 1);
    EXPECT_TRUE(controller.wexpassFileExists);

    // Both changes touch the watched folder, but the password file is as absent or present as
    // before, so the event leads to nothing.
    writeFile(onDisk("/etc/hosts"), "127.0.0.1 localhost\n");
    fs::remove(onDisk("/etc/hosts"));
    settle();
    EXPECT_EQ(validations(), 1) << "other entries of the folder";

    fs::remove(onDisk(wexpass));
    settle();
    EXPECT_EQ(validations(), 2);
    EXPECT_TRUE(controller.etcFileSystemObject()) << "the folder source is never replaced";
}

TEST_F(PasswordFileWatcher, APasswordFileMadeAndDeletedBetweenTwoLooksValidatesNothing) {
    PreferencesController::shared();
    writeFile(onDisk(wexpass), "obscured");
    // Both steps happen before the events are handled, so the look at the folder finds the file
    // missing, just as the controller remembers it.
    fs::remove(onDisk(wexpass));
    settle();
    EXPECT_EQ(validations(), 0);
}

TEST_F(PasswordFileWatcher, APasswordFilePresentAtTheStartIsKnown) {
    writeFile(onDisk(wexpass), "obscured");
    auto& controller = PreferencesController::shared();
    EXPECT_TRUE(controller.wexpassFileExists);
    // Only existence is compared, so new content in a file already known to be there does not
    // validate.
    writeFile(onDisk(wexpass), "obscured again");
    settle();
    EXPECT_EQ(validations(), 0);
}

} // namespace
} // namespace pane::testing
