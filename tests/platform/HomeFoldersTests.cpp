// The home-folder operations on a real root folder: what each disposal leaves,
// the archive's content, and the paths they refuse.

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/HomeFolders.h"
#include "support/TestSupport.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;

// What an archive holds: each entry's path, and its content or link target.
std::map<std::string, std::string> archiveEntries(const fs::path& file) {
    // A folder's entry gets an empty value. If the file cannot be opened the map stays empty, and
    // a caller's at() then throws, which fails its test.
    std::map<std::string, std::string> entries;
    archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, file.c_str(), 10240) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            std::string value;
            if (archive_entry_filetype(entry) == AE_IFLNK) {
                // A link carries no data, so its target is stored with a marker in front. A link
                // archived as a copy of its target would show the target's content instead.
                value = std::string("-> ") + archive_entry_symlink(entry);
            } else {
                char buffer[4096];
                la_ssize_t got = 0;
                // Reads in pieces of up to 4096 bytes until 0 marks the end of the entry or a
                // negative value an error.
                while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0)
                    value.append(buffer, static_cast<std::size_t>(got));
            }
            entries[archive_entry_pathname(entry)] = value;
        }
    }
    archive_read_free(reader);
    return entries;
}

class HomeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        machine =
            MachineBuilder(folder.path()).admin("zoe", "Zoe Admin", 501).user("chloe", "Chloe", 502).build();
        AccountAdministration::setMachine(machine);
        home = machine->rootFolder() / "Users" / "chloe";
        fs::create_directories(home / "Documents");
        writeFile(home / "Documents" / "notes.txt", "chloe's notes");
        writeFile(home / ".account", "marker");
        // Lives in a second temporary folder, so the link made in the home leads out of the root
        // and a disposal that followed it would damage this file.
        outside = outsideFolder / "secret.txt";
        writeFile(outside, "outside the root");
        fs::create_symlink(outside, home / "outside-link");
    }
    void TearDown() override {
        // Holding is shared state outside the fixture, so it is switched off here even if a test
        // failed while it was on.
        home_folders::holdCompletionsForTesting(false);
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }

    // Starts an operation and runs it to its answer.
    std::optional<std::int64_t> run(const std::function<bool(home_folders::Completion)>& start) {
        // Stays empty if the operation was refused or never answered. The callback writes to this
        // local, so run() suits only operations that answer before the scheduler goes idle.
        std::optional<std::int64_t> answered;
        if (!start([&](std::int64_t code) { answered = code; }))
            return std::nullopt;
        scheduler.runUntilIdle();
        return answered;
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    TemporaryFolder outsideFolder;
    std::shared_ptr<Machine> machine;
    fs::path home;
    fs::path outside;
    Authorization zoe = MachineBuilder::authorizationFor("zoe");
};

TEST_F(HomeFoldersTest, ArchiveKeepsTheFilesAndTheLinkAsALinkThenRemovesTheHome) {
    const auto code =
        run([&](auto done) { return home_folders::archiveAndRemove(zoe, "/Users/chloe", "chloe", done); });

    ASSERT_EQ(code, 0);
    // Looks at the path itself without following a link, so a dangling link left in place of the
    // home would also be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home)));
    const auto archive = machine->rootFolder() / "Users" / "Deleted Users" / "chloe.tar.gz";
    const auto entries = archiveEntries(archive);
    EXPECT_EQ(entries.at("chloe/Documents/notes.txt"), "chloe's notes");
    EXPECT_EQ(entries.at("chloe/outside-link"), "-> " + outside.string());
    EXPECT_EQ(readFile(outside), "outside the root");
    // Nothing half-written is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HomeFoldersTest, ASecondArchiveOfTheSameNameTakesTheNextNumber) {
    // The name is already taken, so the new archive becomes "chloe 1.tar.gz", with the number
    // before the extension, and the older one keeps its content.
    fs::create_directories(machine->rootFolder() / "Users" / "Deleted Users");
    writeFile(machine->rootFolder() / "Users" / "Deleted Users" / "chloe.tar.gz", "an older archive");

    ASSERT_EQ(
        run([&](auto done) { return home_folders::archiveAndRemove(zoe, "/Users/chloe", "chloe", done); }),
        0);

    EXPECT_EQ(readFile(machine->rootFolder() / "Users" / "Deleted Users" / "chloe.tar.gz"),
              "an older archive");
    EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / "Deleted Users" / "chloe 1.tar.gz"));
}

TEST_F(HomeFoldersTest, APartialArchiveLeftByAnInterruptedRunIsReplaced) {
    const auto deleted = machine->rootFolder() / "Users" / "Deleted Users";
    fs::create_directories(deleted);
    // An unfinished archive has a hidden name of its own and does not take the final one, so the
    // result is still "chloe.tar.gz" and not "chloe 1.tar.gz".
    writeFile(deleted / ".chloe.tar.gz.partial", "half");

    ASSERT_EQ(
        run([&](auto done) { return home_folders::archiveAndRemove(zoe, "/Users/chloe", "chloe", done); }),
        0);

    EXPECT_EQ(archiveEntries(deleted / "chloe.tar.gz").at("chloe/Documents/notes.txt"), "chloe's notes");
    EXPECT_FALSE(fs::exists(deleted / ".chloe.tar.gz.partial"));
}

TEST_F(HomeFoldersTest, RemovalAndErasureLeaveWhatALinkPointsTo) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erase" : "remove");
        // The first pass removes the home, so the second needs a new one, which holds only the
        // link.
        fs::create_directories(home);
        // The link from SetUp is still there on the first pass, and creating it again would throw.
        if (!fs::exists(fs::symlink_status(home / "outside-link")))
            fs::create_symlink(outside, home / "outside-link");
        const auto code = run([&](auto done) {
            return erase ? home_folders::eraseFolder(zoe, "/Users/chloe", 0, done)
                         : home_folders::removeFolder(zoe, "/Users/chloe", done);
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(home)));
        EXPECT_EQ(readFile(outside), "outside the root");
    }
}

TEST_F(HomeFoldersTest, AFileHeldOpenDuringErasureReadsBackZeros) {
    // Opened before the erasure, because a file stays readable through an open descriptor after
    // its name is gone. This shows whether the content was overwritten or merely unlinked.
    const int held = open((home / "Documents" / "notes.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    ASSERT_EQ(run([&](auto done) { return home_folders::eraseFolder(zoe, "/Users/chloe", 0, done); }), 0);

    // Filled with 'x' so that any zeros must come from the file. All 13 bytes of "chloe's notes"
    // have to be readable, so the file may not be cut short either.
    std::string content(13, 'x');
    EXPECT_EQ(pread(held, content.data(), content.size(), 0), 13);
    close(held);
    EXPECT_EQ(content, std::string(13, '\0'));
}

TEST_F(HomeFoldersTest, ErasureOverwritesOnlyFilesWithASingleLink) {
    const auto other = machine->rootFolder() / "Users" / "shared-copy";
    // Both names share the same data, so overwriting it through the home would destroy the copy
    // outside. Such a file may only lose its name.
    fs::create_hard_link(home / "Documents" / "notes.txt", other);

    ASSERT_EQ(run([&](auto done) { return home_folders::eraseFolder(zoe, "/Users/chloe", 0, done); }), 0);

    EXPECT_EQ(readFile(other), "chloe's notes");
}

TEST_F(HomeFoldersTest, DisposalRefusesPathsThatAreNotAHomeFolderInsideTheRoot) {
    fs::create_symlink(home, machine->rootFolder() / "Users" / "alias");
    // Some of these do lead to the real home, such as "/Users/./chloe" and the link "alias", but
    // are refused for their form. The others are too high up, relative, missing or a plain file.
    for (const std::string path : {"/", "/Users", "/Users/../Users/chloe", "/Users/./chloe", "Users/chloe",
                                   "/Users/alias", "/Users/nobody", "/Users/chloe/Documents/notes.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(home_folders::removeFolder(zoe, path, nullptr));
        EXPECT_FALSE(home_folders::eraseFolder(zoe, path, 0, nullptr));
        EXPECT_FALSE(home_folders::archiveAndRemove(zoe, path, "chloe", nullptr));
    }
    // Gives any work that was queued in spite of the refusal the chance to run before the home is
    // checked.
    scheduler.runUntilIdle();
    EXPECT_TRUE(fs::exists(home / "Documents" / "notes.txt"));
}

TEST_F(HomeFoldersTest, ALinkOnTheWayIsNotFollowed) {
    fs::create_directories(outsideFolder / "elsewhere" / "victim");
    // Here the link is a folder in the middle of the path and the last part is a real folder, so
    // checking the last part alone would not notice it.
    fs::create_directory_symlink(outsideFolder / "elsewhere", machine->rootFolder() / "Users" / "away");

    EXPECT_FALSE(home_folders::removeFolder(zoe, "/Users/away/victim", nullptr));
    // This operation answers at once with an error number, where 0 means success, and not with a
    // flag and a later completion.
    EXPECT_NE(home_folders::removeFile(zoe, "/Users/away/victim"), 0);
    scheduler.runUntilIdle();
    EXPECT_TRUE(fs::exists(outsideFolder / "elsewhere" / "victim"));
}

TEST_F(HomeFoldersTest, WithoutAnAdministratorNothingStartsAndTheRefusalIsJournalled) {
    const Authorization nobody({}, {});

    EXPECT_FALSE(home_folders::removeFolder(nobody, "/Users/chloe", nullptr));
    EXPECT_EQ(home_folders::removeFile(nobody, "/Users/chloe/.account"), EPERM);

    // Fatal, because the next line reads through the entry.
    ASSERT_TRUE(machine->journal().last());
    EXPECT_FALSE(machine->journal().last()->succeeded());
    EXPECT_TRUE(fs::exists(home / ".account"));
}

TEST_F(HomeFoldersTest, AHeldArchiveAnswersThePickedCodeAndLeavesTheHome) {
    // While holding is on, an operation still starts and returns true, but its answer waits until
    // the test releases it.
    home_folders::holdCompletionsForTesting(true);
    std::optional<std::int64_t> answered;
    ASSERT_TRUE(
        home_folders::archiveAndRemove(zoe, "/Users/chloe", "chloe", [&](auto code) { answered = code; }));
    scheduler.runUntilIdle();
    EXPECT_FALSE(answered);
    EXPECT_EQ(home_folders::heldCompletionCountForTesting(), 1u);

    // The given code becomes the operation's answer. Being non-zero it counts as a failure, so the
    // journal entry fails too and the home is still there.
    EXPECT_TRUE(home_folders::releaseHeldCompletionForTesting(5));
    scheduler.runUntilIdle();

    EXPECT_EQ(answered, 5);
    EXPECT_TRUE(fs::exists(home / "Documents" / "notes.txt"));
    EXPECT_EQ(machine->journal().last()->operation, "archiveHomeFolder");
    EXPECT_FALSE(machine->journal().last()->succeeded());
}

TEST_F(HomeFoldersTest, FolderSizeCountsFilesAndLinksWithoutFollowingThem) {
    // 13 bytes of notes, 6 of the marker and the length of the link's target path. Folders add
    // nothing, and neither does the content of the file outside.
    const auto expected = static_cast<std::int64_t>(std::string("chloe's notes").size() +
                                                    std::string("marker").size() + outside.string().size());
    EXPECT_EQ(home_folders::folderSize("/Users/chloe"), expected);
    EXPECT_EQ(home_folders::folderSize("/Users/nobody"), 0);
}

TEST_F(HomeFoldersTest, MovingRefusesATakenTarget) {
    // The target is an empty folder on purpose: a plain rename may replace one without an error,
    // so the move has to check for it first.
    fs::create_directories(machine->rootFolder() / "Users" / "chloe (Deleted)");

    EXPECT_EQ(home_folders::movePath(zoe, "/Users/chloe", "/Users/chloe (Deleted)"), EEXIST);
    EXPECT_EQ(home_folders::movePath(zoe, "/Users/chloe", "/Users/chloe (Deleted) 1"), 0);
    EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / "chloe (Deleted) 1" / ".account"));
}

} // namespace
} // namespace pane::testing
