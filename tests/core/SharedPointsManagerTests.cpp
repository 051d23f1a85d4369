/*
 * Exercises the sharing of users' Public folders on a simulated machine whose disk is a temporary
 * folder. The fixture gives five users different things at their Public path, and the tests hand
 * user records to the shared manager. Results are read back from the machine's file sharing
 * section, not from the manager, so they show what was really stored. The machine has to be
 * installed before the manager is first fetched: the last test takes it away first and gets a
 * manager without a list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/SharedPointsManager.h"
#include "foundation/Localized.h"
#include "platform/AccountAdministration.h"
#include "platform/sections/FileSharingSection.h"
#include "support/TestSupport.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;

class SharePoints : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        std::string error;
        // A fatal failure here ends the set-up, and GoogleTest then skips the test body.
        ASSERT_TRUE(useMessageCatalogues(PANE_LOCALE_FOLDER, error)) << error;
        machine = MachineBuilder(folder.path())
                      .admin("ana", "Ana Moreau", 501)
                      .user("ben", "Ben Okafor", 502)
                      .user("cara", "Cara Diaz", 503)
                      .user("dan", "Dan Wu", 504)
                      .user("eve", "Eve Stone", 505)
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        // The home folders must come first: create_directory makes only the last part of a path
        // and fails when its parent is missing.
        machine->createMissingHomeFolders();
        fs::create_directory(onDisk("/Users/ana/Public"));
        // Cara has a plain file where the folder would be; Ben gets nothing at that path.
        writeFile(onDisk("/Users/cara/Public"), "a file");
        fs::create_directory(onDisk("/Users/dan/Elsewhere"));
        // Dan's link leads to a real folder inside the root, Eve's to one outside it, so the two
        // kinds of link are told apart.
        fs::create_directory_symlink(onDisk("/Users/dan/Elsewhere"), onDisk("/Users/dan/Public"));
        fs::create_directory_symlink(outside.path(), onDisk("/Users/eve/Public"));
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // The leading slash must go, because joining an absolute path would replace the root folder:
    // "/Users/ana" becomes "Users/ana" below it.
    fs::path onDisk(const std::string& machinePath) const {
        return folder.path() / fs::path(machinePath).relative_path();
    }
    // Built from the user as stored at the time of the call, so a record made after updateUser()
    // carries the new name. The user must exist.
    std::shared_ptr<const UserRecord> record(const std::string& name) const {
        return UserRecord::make(machine, *machine->userByName(name));
    }
    // A missing section reads as an empty list. The result is a copy, which later changes to the
    // machine leave alone.
    std::vector<FileSharingSection::SharePoint> points() const {
        const auto section = machine->section<FileSharingSection>();
        return section ? section->sharePoints : std::vector<FileSharingSection::SharePoint>{};
    }
    std::string guidOf(const std::string& name) const { return machine->userByName(name)->guid; }

    TemporaryFolder folder;
    TemporaryFolder outside;
    std::shared_ptr<Machine> machine;
};

TEST_F(SharePoints, OnlyARealPublicFolderInsideTheRootIsPublished) {
    auto& manager = SharedPointsManager::sharedManager();
    for (const auto* name : {"ben", "cara", "dan", "eve"}) {
        // Dan is refused although his link ends in a folder inside the root: being a link is
        // enough.
        manager.addPublicSharePointForUser(*record(name));
        EXPECT_TRUE(points().empty()) << name << ": no folder, a file, or a link";
    }
    manager.addPublicSharePointForUser(*record("ana"));
    const auto published = points();
    ASSERT_EQ(published.size(), 1u);
    // The path stored is the machine's own, without the temporary folder in front.
    EXPECT_EQ(published[0].path, "/Users/ana/Public");
    EXPECT_EQ(published[0].properties.at(SharedFileList::shareNameProperty), "Ana Moreau’s Public Folder");
    EXPECT_EQ(published[0].properties.at(SharedPointsManager::sharingUUIDProperty), guidOf("ana"));
}

TEST_F(SharePoints, RemoveAndRenameActOnTheFirstItemOfTheUserOnly) {
    auto& manager = SharedPointsManager::sharedManager();
    const auto list = manager.mSharePointsListRef;
    // The tag here is the number 7 where a user's share has a guid as text. Being first, this item
    // is met before Ana's and has to be passed over.
    list->insertItemAfterLast({"/Users/ana/Other", true}, {{SharedPointsManager::sharingUUIDProperty, 7}});
    manager.addPublicSharePointForUser(*record("ana"));
    // Adding does not look for an existing share, so the same folder is listed twice.
    manager.addPublicSharePointForUser(*record("ana"));
    ASSERT_EQ(points().size(), 3u);
    // Kept by id, since the item moves from index 2 to index 1 after the removal.
    const auto second = points()[2].id;

    auto user = machine->userByName("ana");
    user->fullName = "Ana Moreau-Lind";
    machine->updateUser(*user);
    manager.updatePublicSharePointNameForUser(*record("ana"));
    auto now = points();
    // Only the first match, index 1, is renamed; index 2 keeps the old name.
    EXPECT_EQ(now[1].properties.at(SharedFileList::shareNameProperty), "Ana Moreau-Lind’s Public Folder");
    EXPECT_EQ(now[2].properties.at(SharedFileList::shareNameProperty), "Ana Moreau’s Public Folder");
    EXPECT_FALSE(now[0].properties.contains(SharedFileList::shareNameProperty)) << "a tag that is not text";

    manager.removePublicSharePointForUser(*record("ana"));
    now = points();
    ASSERT_EQ(now.size(), 2u);
    // Of Other, first share and second share, the middle one is gone.
    EXPECT_EQ(now[0].path, "/Users/ana/Other");
    EXPECT_EQ(now[1].id, second);
}

TEST_F(SharePoints, AUserWithoutAShareChangesNothing) {
    auto& manager = SharedPointsManager::sharedManager();
    manager.addPublicSharePointForUser(*record("ana"));
    const auto before = points();
    manager.updatePublicSharePointNameForUser(*record("ben"));
    manager.removePublicSharePointForUser(*record("ben"));
    EXPECT_EQ(points(), before);
}

TEST_F(SharePoints, ADeletedUsersShareGoesWithTheRecordItLeft) {
    auto& manager = SharedPointsManager::sharedManager();
    manager.addPublicSharePointForUser(*record("ana"));
    // Dan's Public is a link, so this adds nothing and Ana's share is the only one.
    manager.addPublicSharePointForUser(*record("dan"));
    // Taken before the removal, because record() needs the user to be on the machine.
    const auto ana = record("ana");
    ASSERT_TRUE(machine->removeUser(guidOf("ana")));
    manager.removePublicSharePointForUser(*ana);
    EXPECT_TRUE(points().empty());
}

TEST_F(SharePoints, TheSharePointsAreKeptInTheMachineFile) {
    SharedPointsManager::sharedManager().addPublicSharePointForUser(*record("ana"));
    machine->saveTo(folder / "machine.json");
    const auto loaded = Machine::load(folder / "machine.json");
    // The loaded machine is a separate object, while points() reads the one that was saved.
    EXPECT_EQ(loaded->section<FileSharingSection>()->sharePoints, points());
}

TEST_F(SharePoints, WithoutAMachineThereIsNoListAndNothingHappens) {
    // Only the installed machine is taken away. The fixture still holds its own, so record() and
    // points() go on working.
    AccountAdministration::setMachine(nullptr);
    auto& manager = SharedPointsManager::sharedManager();
    EXPECT_FALSE(manager.mSharePointsListRef);
    const auto ana = record("ana");
    manager.addPublicSharePointForUser(*ana);
    manager.removePublicSharePointForUser(*ana);
    manager.updatePublicSharePointNameForUser(*ana);
    EXPECT_TRUE(points().empty());
}

} // namespace
} // namespace pane::testing
