// The single sign-on settings manager stand-in: statuses by short name, the
// journaled actions with their scripted outcome, the notifications of a changed
// section, the application records, and the section in the machine file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/ApplicationRecords.h"
#include "platform/NotificationCenter.h"
#include "platform/SingleSignOnSettingsManager.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

// Ann is logged in and has no single sign-on record; ben has one with a script. SetUp makes no
// manager, since the posts depend on one being there and a test checks what happens without it.
class SingleSignOnManager : public ::testing::Test {
protected:
    void SetUp() override {
        SingleSignOnSection section;
        section.device.enabled = true;
        section.device.accountName = "Example Corp";
        // Indexing the map creates ben's record, and the reference then fills it in place.
        auto& ben = section.users["ben"];
        ben.enabled = true;
        ben.actionButtonAction = 1;
        ben.actionButtonEnabled = true;
        // Scripts are keyed by the action number as text. This one runs on action 1 and names only
        // the two fields it changes; the nested braces become a JSON object.
        ben.scripts["1"] = {{"registrationStatus", 1}, {"actionButtonEnabled", false}};
        MachineBuilder builder(folder.path());
        builder.user("ann", "Ann", 501).user("ben", "Ben", 502).loggedIn("ann").singleSignOn(section);
        // The third argument, true for the second application, marks it as a placeholder.
        builder.application("com.example.signon", "/Applications/Sign-On.app")
            .application("com.example.later", "/Applications/Later.app", true);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        // Both names go into the same list, so the tests can check the order of the posts as well
        // as their number.
        for (const auto* name : {single_sign_on::userRegistrationStatusDidChange,
                                 single_sign_on::deviceRegistrationStatusDidChange})
            NotificationCenter::distributedCenter().addObserver(
                this, name,
                [this](const Notification& notification) { posted.push_back(notification.name); });
    }
    void TearDown() override {
        // The observers capture the fixture and the distributed center outlives it, so they must
        // be removed before the fixture is destroyed.
        NotificationCenter::distributedCenter().removeObserver(this);
        AccountAdministration::setMachine(nullptr);
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::vector<std::string> posted;
};

TEST_F(SingleSignOnManager, ANameWithoutARecordHasEverythingOffAndEveryCodeZero) {
    SingleSignOnSettingsManager manager;
    // Ann is a user of the machine but absent from the section. She gets a status with everything
    // at its default instead of an error.
    const auto ann = manager.statusForUserName("ann");
    EXPECT_FALSE(ann.isMersignEnabled);
    EXPECT_FALSE(ann.loginUserName);
    EXPECT_EQ(ann.authenticationMethod, 0);
    EXPECT_EQ(ann.userRegistrationStatus, 0);
    EXPECT_EQ(ann.actionButtonAction, 0);
    EXPECT_EQ(ann.userTokenStatus, 0);
    EXPECT_FALSE(ann.isActionButtonEnabled || ann.isAuthenticateButtonEnabled);
    EXPECT_TRUE(manager.statusForUserName("ben").isMersignEnabled);
    EXPECT_EQ(manager.deviceStatus().accountName, "Example Corp");
}

TEST_F(SingleSignOnManager, AnActionIsJournaledAndItsScriptChangesTheStatusAndIsAnnounced) {
    SingleSignOnSettingsManager manager;
    // Works without an administrator's authorization; the journal names the logged-in user, ann,
    // and puts the action number into the target.
    manager.startUserAction(1, "ben");
    const auto entry = machine->journal().last();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->who, "ann");
    EXPECT_EQ(entry->operation, "startUserSingleSignOnAction");
    EXPECT_EQ(entry->target, "ben (action 1)");
    EXPECT_TRUE(entry->succeeded());
    const auto ben = manager.statusForUserName("ben");
    // The script's registrationStatus and actionButtonEnabled have replaced the values from SetUp,
    // while the action code it does not mention stays at 1.
    EXPECT_EQ(ben.userRegistrationStatus, 1);
    EXPECT_FALSE(ben.isActionButtonEnabled);
    EXPECT_EQ(ben.actionButtonAction, 1) << "fields the script leaves keep their values";
    scheduler.runUntilIdle();
    EXPECT_EQ(posted, std::vector<std::string>{single_sign_on::userRegistrationStatusDidChange});

    // An action without a script is journaled and changes nothing.
    posted.clear();
    // Ben's only script is for action 1, and the device has none.
    manager.startUserAction(2, "ben");
    manager.startDeviceAction(1);
    scheduler.runUntilIdle();
    // The count includes the first action, so the two without a script were journaled as well.
    EXPECT_EQ(machine->journal().size(), 3u);
    EXPECT_EQ(machine->journal().last()->target, "device (action 1)");
    EXPECT_TRUE(posted.empty());
}

TEST_F(SingleSignOnManager, AChangedSectionPostsTheNotificationOfEachSideThatChanged) {
    // The manager is not called in this test, but it must be alive: the posts for a changed
    // section come only while one exists.
    SingleSignOnSettingsManager manager;
    // Only the device side differs after this update, so the user notification must stay away.
    machine->updateSection<SingleSignOnSection>([](auto& section) { section.device.registrationStatus = 2; });
    scheduler.runUntilIdle();
    EXPECT_EQ(posted, std::vector<std::string>{single_sign_on::deviceRegistrationStatusDidChange});
    posted.clear();
    // Both sides change in one update, which gives one post for each, the user side first. It also
    // gives ann a record she did not have.
    machine->updateSection<SingleSignOnSection>([](auto& section) {
        section.users["ann"].enabled = true;
        section.device.enabled = false;
    });
    scheduler.runUntilIdle();
    EXPECT_EQ(posted, (std::vector<std::string>{single_sign_on::userRegistrationStatusDidChange,
                                                single_sign_on::deviceRegistrationStatusDidChange}));
    // Another section's change, or an equal write, announces nothing.
    posted.clear();
    // Writes back a copy of the section as it stands, so there is no difference to announce.
    machine->setSection(*machine->section<SingleSignOnSection>());
    machine->updateSection<FileSharingSection>([](auto& sharing) { sharing.guestAccess["smb"] = true; });
    scheduler.runUntilIdle();
    EXPECT_TRUE(posted.empty());
}

TEST_F(SingleSignOnManager, WithoutAManagerNothingIsAnnounced) {
    // The same kind of device change that posts in the test above, but with no manager nothing is
    // listening to the machine.
    machine->updateSection<SingleSignOnSection>([](auto& section) { section.device.registrationStatus = 3; });
    scheduler.runUntilIdle();
    EXPECT_TRUE(posted.empty());
}

TEST_F(SingleSignOnManager, ApplicationRecordsRefusePlaceholdersUnlessAllowed) {
    const auto found = application_records::bundleRecord("com.example.signon", false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, "/Applications/Sign-On.app");
    // The application is known, but as a placeholder it is refused until the second argument
    // allows it.
    EXPECT_FALSE(application_records::bundleRecord("com.example.later", false));
    EXPECT_TRUE(application_records::bundleRecord("com.example.later", true));
    const auto missing = application_records::bundleRecord("com.example.none", false);
    ASSERT_FALSE(missing);
    // An unknown identifier gives an error with a code, not just an empty result.
    EXPECT_EQ(missing.error().code, application_records::notFoundError);
}

TEST_F(SingleSignOnManager, TheSectionsSurviveTheMachineFile) {
    const auto file = folder / "machine.json";
    machine->saveTo(file);
    auto again = Machine::load(file);
    // Compares the sections as a whole, so a field that saving or loading drops makes them differ.
    EXPECT_EQ(again->section<SingleSignOnSection>(), machine->section<SingleSignOnSection>());
    EXPECT_EQ(again->section<ApplicationsSection>(), machine->section<ApplicationsSection>());
}

TEST_F(SingleSignOnManager, AScriptThatIsNotAnObjectStopsTheLoad) {
    const auto file = folder / "machine.json";
    machine->saveTo(file);
    auto document = nlohmann::json::parse(pane::testing::readFile(file));
    // The file stays valid JSON and only the kind of this one value is wrong, so the failure comes
    // from reading the section and not from the parser.
    document["singleSignOn"]["users"]["ben"]["scripts"]["1"] = 5;
    pane::testing::writeFile(file, document.dump());
    // One bad script stops the whole load; the section is not loaded without it.
    EXPECT_THROW(Machine::load(file), MachineFileError);
}

} // namespace
