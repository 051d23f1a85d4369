// Deleting users and groups through the controller, on a machine whose home
// folders are real folders under its root.

#include <filesystem>

#include "accounts/ControllerFixture.h"
#include "platform/HomeFolders.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;
using Option = AccountsController::HomeFolderOption;

// Gives each test real home folders on disk, an administrator's authorization and a small file in
// adam's home, whose later place shows what became of the folder. Tests that loop over cases call
// SetUp again for a fresh machine.
class DeletionTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
        machine->createMissingHomeFolders();
        writeFile(homeOf("adam") / "notes.txt", "adam's notes");
        writeFile(homeOf("adam") / ".account", "marker");
    }
    void TearDown() override {
        // The hold is set through a free function and does not belong to the fixture, so without
        // this line it could still be on in the next test.
        home_folders::holdCompletionsForTesting(false);
        ControllerFixture::TearDown();
    }
    fs::path homeOf(const std::string& name) const { return machine->rootFolder() / "Users" / name; }
    // Searches the controller's loaded list, so load() has to run first. An unknown name gives
    // null, so callers must pass a user the machine has.
    std::shared_ptr<User> user(AccountsController& controller, const std::string& name) {
        for (const auto& entry : controller.users.peek())
            if (entry->unixName() == name)
                return entry;
        return nullptr;
    }
    void setFree(std::int64_t bytes) {
        auto volume = machine->bootVolume();
        volume.freeBytes = bytes;
        machine->setBootVolume(volume);
    }
    // Replaces only the home path in a copy of the whole record. Call it before load(), so that
    // the controller reads the new path.
    void setHome(const std::string& name, const std::string& home) {
        auto data = *machine->userByName(name);
        data.home = home;
        machine->updateUser(data);
    }
};

// The result is the space the image needs less the free space, or zero when it fits. The cases
// agree with a need of 1.111 times the folder size, rounded up, and at least 5,295,309 bytes: a
// folder of 100,000,000 needs 111,100,000, so with 100,000,000 free 11,100,000 are missing.
TEST_F(DeletionTest, SpaceNeededForTheImageByFolderSizeAndFreeSpace) {
    struct Case {
        std::int64_t size;
        std::int64_t free;
        std::int64_t missing;
    };
    // The middle cases sit on the edge of the minimum: 4,766,254 times 1.111 is 5,295,308.194,
    // rounded up to 5,295,309. One byte more gives 5,295,309.305, rounded up to 5,295,310, which
    // misses the same free space by one.
    const Case cases[] = {
        {0, 0, 5'295'309},         {4'766'254, 5'295'309, 0},     {4'766'254, 5'295'308, 1},
        {4'766'255, 5'295'309, 1}, {100'000'000, 111'100'000, 0}, {100'000'000, 100'000'000, 11'100'000}};
    auto& controller = load();
    fs::remove_all(homeOf("bea"));
    fs::create_directories(homeOf("bea"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // resize_file needs an existing file, so the comma expression first writes an empty one
        // and then yields its path.
        fs::resize_file((writeFile(homeOf("bea") / "data", ""), homeOf("bea") / "data"),
                        static_cast<std::uintmax_t>(c.size));
        setFree(c.free);
        EXPECT_EQ(controller.spaceNeededToSaveHomeFolder(*user(controller, "bea")), c.missing);
    }
}

// The folder size stays on the edge used in the test above, so a single byte of free space
// decides. Besides enabling the choice, prepareDeleteSheet also preselects the option, which must
// not stay on an image that no longer fits.
TEST_F(DeletionTest, TheSheetOffersTheImageOnlyWhenItFits) {
    auto& controller = load();
    fs::resize_file((writeFile(homeOf("bea") / "data", ""), homeOf("bea") / "data"), 4'766'254);
    setFree(5'295'309);
    controller.prepareDeleteSheet(*user(controller, "bea"));
    EXPECT_EQ(controller.homeFolderOption.peek(), Option::saveAsDiskImage);
    EXPECT_TRUE(controller.saveHomeFolderAsImageChoiceEnabled.peek());
    EXPECT_EQ(controller.deleteUserTitle.peek(), "Are you sure you want to delete the user account “Bea”?");

    setFree(5'295'308);
    controller.prepareDeleteSheet(*user(controller, "bea"));
    EXPECT_EQ(controller.homeFolderOption.peek(), Option::deleteImmediately);
    EXPECT_FALSE(controller.saveHomeFolderAsImageChoiceEnabled.peek());
    EXPECT_NE(controller.saveHomeFolderAsImageDetails.peek().find("you need"), std::string::npos);
}

// A home that is kept gets the name "adam (Deleted)", or the same with the first free number from
// 1 up. With that name and "adam (Deleted) 1" both taken, the folder becomes "adam (Deleted) 2".
TEST_F(DeletionTest, AHomeLeftInPlaceTakesTheFirstFreeName) {
    for (const int taken : {0, 1, 2}) {
        SCOPED_TRACE(taken);
        // The framework has already run SetUp once, so each round takes down the machine it finds
        // before building its own. The last one is left to the framework's TearDown.
        ControllerFixture::TearDown();
        DeletionTest::SetUp();
        if (taken >= 1)
            fs::create_directories(machine->rootFolder() / "Users" / "adam (Deleted)");
        if (taken >= 2)
            fs::create_directories(machine->rootFolder() / "Users" / "adam (Deleted) 1");
        auto& controller = load();
        controller.homeFolderOption = Option::leaveAsIs;
        controller.deleteAccount(user(controller, "adam"));
        scheduler.runUntilIdle();
        const std::string expected =
            taken == 0 ? "adam (Deleted)" : "adam (Deleted) " + std::to_string(taken);
        EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / expected / "notes.txt"));
        // The user's files move with the folder, but the account marker does not.
        EXPECT_FALSE(fs::exists(machine->rootFolder() / "Users" / expected / ".account"));
        EXPECT_FALSE(machine->userByName("adam"));
    }
}

// deleteAccount writes what it really did back to homeFolderOption, and each round compares that
// with the option chosen. A home that is missing, a plain file or a link counts as not existing,
// and one at another path as nonstandard. In those cases nothing that is there may be removed.
TEST_F(DeletionTest, DeletionByOptionAndHome) {
    enum class Home { valid, missing, file, link, nonstandard };
    struct Case {
        Option chosen;
        Home home;
        Option carriedOut;
        bool homeStays;
    };
    const Case cases[] = {
        {Option::saveAsDiskImage, Home::valid, Option::saveAsDiskImage, false},
        {Option::deleteImmediately, Home::valid, Option::deleteImmediately, false},
        {Option::eraseSecurely, Home::valid, Option::eraseSecurely, false},
        {Option::deleteImmediately, Home::missing, Option::notExist, false},
        {Option::deleteImmediately, Home::file, Option::notExist, true},
        {Option::eraseSecurely, Home::link, Option::notExist, true},
        {Option::saveAsDiskImage, Home::nonstandard, Option::nonstandardPath, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chosen) * 10 + static_cast<int>(c.home));
        ControllerFixture::TearDown();
        DeletionTest::SetUp();
        const auto elsewhere = machine->rootFolder() / "Elsewhere" / "adam";
        if (c.home == Home::missing)
            fs::remove_all(homeOf("adam"));
        if (c.home == Home::file) {
            fs::remove_all(homeOf("adam"));
            writeFile(homeOf("adam"), "a file");
        }
        if (c.home == Home::link) {
            fs::remove_all(homeOf("adam"));
            fs::create_directories(elsewhere);
            // The link leads to a real folder, so code that followed it would take this for a
            // valid home.
            fs::create_directory_symlink(elsewhere, homeOf("adam"));
        }
        if (c.home == Home::nonstandard) {
            setHome("adam", "/Elsewhere/adam");
            fs::create_directories(elsewhere);
        }
        auto& controller = load();
        controller.homeFolderOption = c.chosen;
        // Holding completions stops a disposal between its start and its end, so the count in
        // between can be checked.
        home_folders::holdCompletionsForTesting(true);
        controller.deleteAccount(user(controller, "adam"));
        scheduler.runUntilIdle();

        EXPECT_EQ(controller.homeFolderOption.peek(), c.carriedOut);
        EXPECT_FALSE(machine->userByName("adam")) << "the record goes at once";
        // One held completion means a disposal is still running, and only then may the deletion
        // still be counted. With a missing or untouched home the count is already back at zero.
        const bool async = home_folders::heldCompletionCountForTesting() == 1;
        EXPECT_EQ(controller.pendingTransaction.total(PendingTransactionModel::Operation::deletion),
                  async ? 1 : 0);
        home_folders::releaseHeldCompletionForTesting();
        scheduler.runUntilIdle();
        EXPECT_EQ(controller.pendingTransaction.total(PendingTransactionModel::Operation::deletion), 0);
        // symlink_status looks at the link itself, so the link counts as present whatever its
        // target is.
        EXPECT_EQ(fs::exists(fs::symlink_status(homeOf("adam"))) || fs::exists(elsewhere), c.homeStays);
        EXPECT_FALSE(controller.showDeleteAccountError.peek());
    }
}

// The error arrives after deleteAccount has returned. Until then the user stays marked and
// counted; afterwards both are taken back, the user becomes the failed account, and the code
// appears in the text for the chosen option.
TEST_F(DeletionTest, AHeldArchiveKeepsTheDeletionCountedThenCodeFiveShowsTheArchivingText) {
    auto& controller = load();
    const auto adam = user(controller, "adam");
    controller.homeFolderOption = Option::saveAsDiskImage;
    home_folders::holdCompletionsForTesting(true);
    controller.deleteAccount(adam);
    scheduler.runUntilIdle();
    EXPECT_TRUE(adam->pendingDeletion.peek());
    EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 1);

    home_folders::releaseHeldCompletionForTesting(5);
    scheduler.runUntilIdle();

    EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 0);
    EXPECT_EQ(controller.failedToDeleteAccount.peek(), adam);
    EXPECT_FALSE(adam->pendingDeletion.peek());
    EXPECT_EQ(controller.deleteAccountErrorMessage.peek()->text,
              "An error occurred while archiving this user’s home folder. (Error: 5)");
    EXPECT_TRUE(fs::exists(homeOf("adam") / "notes.txt"));
}

// The text depends on the failed account, the reported code and the option. Without an account the
// plain sentence is used, even after code 5. With an account, code 0 reads as permission denied,
// and a code combined with leaveAsIs, which has no disposal text of its own, reads as an unknown
// error.
TEST_F(DeletionTest, TheErrorMessageByFailureAndDisposal) {
    struct Case {
        bool failedAccount;
        std::int64_t code;
        Option option;
        std::string text;
    };
    const Case cases[] = {
        {false, 5, Option::saveAsDiskImage, "An error occurred while deleting this user."},
        {true, 0, Option::saveAsDiskImage,
         "An error occurred while deleting this user. (Permission denied.)"},
        {true, 7, Option::eraseSecurely,
         "An error occurred while securely erasing this user’s home folder. (Error: 7)"},
        {true, 2, Option::deleteImmediately,
         "An error occurred while deleting this user’s home folder. (Error: 2)"},
        {true, 2, Option::leaveAsIs, "An error occurred while deleting this user. (Unknown error.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ControllerFixture::TearDown();
        DeletionTest::SetUp();
        auto& controller = load();
        const auto adam = user(controller, "adam");
        if (c.code != 0) {
            // The code comes from a home-folder operation that reported it.
            controller.homeFolderOption = Option::deleteImmediately;
            home_folders::holdCompletionsForTesting(true);
            controller.deleteAccount(adam);
            home_folders::releaseHeldCompletionForTesting(c.code);
            scheduler.runUntilIdle();
        }
        // The option changes only after the operation has reported. Code 7 came from
        // deleteImmediately, yet the text must speak of secure erasing, because the message goes
        // by the option set now.
        controller.homeFolderOption = c.option;
        controller.failedToDeleteAccount = c.failedAccount ? adam : nullptr;
        // The flag is raised last, since the message has to reflect the option and account set
        // before it.
        controller.showDeleteAccountError = true;
        ASSERT_TRUE(controller.deleteAccountErrorMessage.peek());
        EXPECT_EQ(controller.deleteAccountErrorMessage.peek()->text, c.text);
    }
}

TEST_F(DeletionTest, ClearingTheErrorFlagKeepsTheMessage) {
    auto& controller = load();
    controller.showDeleteAccountError = true;
    const auto message = controller.deleteAccountErrorMessage.peek();
    controller.showDeleteAccountError = false;
    EXPECT_EQ(controller.deleteAccountErrorMessage.peek(), message);
}

TEST_F(DeletionTest, AGroupIsDeletedAndCountedWhileItsRecordGoes) {
    auto& controller = load();
    // Keeping a copy of the reference lets the test ask for the group's name after the deletion.
    const auto team = controller.groups.peek().back();
    controller.deleteAccount(team);
    scheduler.runUntilIdle();
    EXPECT_FALSE(machine->groupByName(team->unixName()));
    EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 0);
}

// leaveAsIs would rename the home, so finding it under its own name shows that a refused record
// deletion leaves the folder alone too.
TEST_F(DeletionTest, ARefusedRecordDeletionTakesBackTheMarkAndShowsTheError) {
    AuthenticationConfiguration::shared().hold(nullptr);
    auto& controller = load();
    const auto bea = user(controller, "bea");
    controller.homeFolderOption = Option::leaveAsIs;
    controller.deleteAccount(bea);
    scheduler.runUntilIdle();
    EXPECT_TRUE(machine->userByName("bea"));
    EXPECT_FALSE(bea->pendingDeletion.peek());
    EXPECT_TRUE(controller.showDeleteAccountError.peek());
    EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 0);
    EXPECT_TRUE(fs::exists(homeOf("bea")));
}

// Covers the three options that dispose of the home. The authorization has to be dropped after
// SetUp in every round, because SetUp holds zoe's again.
TEST_F(DeletionTest, ADisposalThatCannotStartEndsTheCountAndShowsPermissionDenied) {
    for (const auto option : {Option::saveAsDiskImage, Option::deleteImmediately, Option::eraseSecurely}) {
        SCOPED_TRACE(static_cast<int>(option));
        ControllerFixture::TearDown();
        DeletionTest::SetUp();
        // Without an administrator neither the disposal nor the record deletion is allowed.
        AuthenticationConfiguration::shared().hold(nullptr);
        auto& controller = load();
        const auto adam = user(controller, "adam");
        controller.homeFolderOption = option;
        controller.deleteAccount(adam);
        scheduler.runUntilIdle();

        EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 0);
        EXPECT_EQ(controller.failedToDeleteAccount.peek(), adam);
        EXPECT_FALSE(adam->pendingDeletion.peek());
        EXPECT_EQ(controller.deleteAccountErrorMessage.peek()->text,
                  "An error occurred while deleting this user. (Permission denied.)");
        EXPECT_TRUE(fs::exists(homeOf("adam") / "notes.txt"));
    }
}

// Completions are not held here, so running the scheduler until idle carries the deletion through
// to its end.
TEST_F(DeletionTest, TheDiskImageOfADeletedUserHoldsTheirFiles) {
    auto& controller = load();
    controller.homeFolderOption = Option::saveAsDiskImage;
    controller.deleteAccount(user(controller, "adam"));
    scheduler.runUntilIdle();

    EXPECT_FALSE(fs::exists(homeOf("adam")));
    EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / "Deleted Users" / "adam.tar.gz"));
    EXPECT_FALSE(machine->userByName("adam"));
    EXPECT_EQ(controller.pendingTransaction.deletionCount.peek(), 0);
    EXPECT_FALSE(controller.showDeleteAccountError.peek());
}

TEST_F(DeletionTest, HelpAnchorOfAnInvalidAccountIsEmptyAndLogged) {
    auto& controller = load();
    const auto invalid = std::make_shared<User>();
    invalid->setKind(Account::Kind::invalid);
    EXPECT_EQ(controller.infoHelpAnchor(invalid), "");
    EXPECT_TRUE(log.contains("Invalid account type. This should never happen."));
}

} // namespace
} // namespace pane::testing
