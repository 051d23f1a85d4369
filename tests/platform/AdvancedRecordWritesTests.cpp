// The advanced-attribute writes of user and group records: shown at once
// through the record that made them, stored by commitChanges or close, and
// seen by every other record only then.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/SharedInstance.h"
#include "foundation/TestScheduler.h"
#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/IdentityQueries.h"
#include "platform/sections/WebSharingSection.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

// Mind the two meanings of a result here. The setters, addValue, commitChanges and close return an
// error if there is one, so ASSERT_FALSE means success and EXPECT_TRUE means refusal. open and
// addLinkedName return true on success.
class AdvancedRecordWrites : public ::testing::Test {
protected:
    void SetUp() override {
        pane::testing::resetProcessStateForTesting();
        machine = MachineBuilder(folder.path())
                      .admin("ana", "Ana Admin", 501)
                      .user("ben", "Ben", 502)
                      .with([](UserData& u) {
                          // With 3 on the short name and 4 on the alias, the next fresh value
                          // identifier is 5.
                          u.nameValueID = 3;
                          u.aliases = {{4, "benny"}};
                      })
                      .group("staff", "Staff", 20, {"ana", "ben"})
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        // Commits through records take no authorization argument and rely on this one; a test that
        // clears it sees them refused.
        AccountAdministration::setWriteAuthorization(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("ana")));
    }
    void TearDown() override {
        pane::testing::resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // Makes a new record object on each call, so two calls for one name give a writer and an
    // independent reader. The user must exist.
    UserRecordRef record(const std::string& name) {
        return UserRecord::make(machine, *machine->userByName(name));
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(AdvancedRecordWrites, UserWritesShowAtOnceAndReachOthersOnlyWithTheCommit) {
    const auto writer = record("ben");
    const auto reader = record("ben");
    ASSERT_FALSE(writer->setShell("/bin/sh"));
    ASSERT_FALSE(writer->setUserID(512));
    EXPECT_EQ(writer->shell(), "/bin/sh");
    EXPECT_EQ(writer->userID(), 512);
    // The reader and the machine still show the old values here, /bin/zsh and 502, because the
    // writer's changes are pending in the writer alone.
    EXPECT_EQ(reader->shell(), "/bin/zsh");
    EXPECT_EQ(machine->userByName("ben")->uid, 502);
    ASSERT_FALSE(writer->commitChanges());
    EXPECT_EQ(reader->userID(), 512);
    // Shell and ID were set separately but reach the machine as an updateUser write.
    EXPECT_EQ(machine->journal().last()->operation, "updateUser");
}

TEST_F(AdvancedRecordWrites, RecordNamesKeepTheirValueIdentifiersAndNewOnesGetFreshOnes) {
    const auto ben = record("ben");
    // The short name comes first with its own identifier, followed by the aliases.
    const auto names = ben->attributeForType(recordNameAttribute, true);
    ASSERT_EQ(names->size(), 2u);
    EXPECT_EQ((*names)[0].attributeValueID, 3);
    EXPECT_EQ((*names)[0].attributeValue, "ben");
    EXPECT_TRUE(ben->addValue("b", recordNameAttribute)) << "not open yet";
    ASSERT_TRUE(ben->open());
    ASSERT_FALSE(ben->addValue("b", recordNameAttribute));
    // Identifier 3 belongs to the short name, which cannot be removed as a value even while the
    // record is open.
    EXPECT_TRUE(ben->removeValueID(3, recordNameAttribute)) << "the short name goes only with the record";
    ASSERT_FALSE(ben->close());
    // Unlike addValue, setName works on a record that is not open; commitChanges then stores it.
    ASSERT_FALSE(ben->setName("bennet"));
    ASSERT_FALSE(ben->commitChanges());
    const auto stored = machine->userByName("bennet");
    ASSERT_TRUE(stored);
    // The alias keeps 4 and the new name gets 5. The rename below leaves identifier 3 with the
    // short name.
    EXPECT_EQ(stored->aliases, (std::vector<RecordNameValue>{{4, "benny"}, {5, "b"}}));
    EXPECT_EQ(stored->nameValueID, 3u);
}

TEST_F(AdvancedRecordWrites, UnsafeValuesAreRefusedAndNothingIsStoredWithoutAuthorization) {
    const auto ben = record("ben");
    EXPECT_TRUE(ben->setName(""));
    // A home folder has to be an absolute path without control characters such as a newline, and
    // it may not climb above the root; a shell needs an absolute path too.
    EXPECT_TRUE(ben->setHomeDirectory("Users/ben"));
    EXPECT_TRUE(ben->setHomeDirectory("/Users/ben\n"));
    EXPECT_TRUE(ben->setHomeDirectory("/../../etc"));
    EXPECT_TRUE(ben->setShell("sh"));
    // This value is acceptable and stays pending, so the failure of the commit below comes from
    // the missing authorization and not from the refused values above.
    ASSERT_FALSE(ben->setFullName("Benjamin"));
    AccountAdministration::setWriteAuthorization(nullptr);
    EXPECT_TRUE(ben->commitChanges());
    EXPECT_EQ(machine->userByName("ben")->fullName, "Ben");
}

TEST_F(AdvancedRecordWrites, AdministratorRightsChangeAtOnceAndWebSharingIsDataByGUID) {
    const auto ben = record("ben");
    EXPECT_FALSE(ben->isDirectAdministrator());
    ASSERT_FALSE(ben->setAdministrator(true));
    // No commit was made: administrator rights are a group membership in the machine and change at
    // once, unlike the attributes.
    EXPECT_TRUE(machine->isAdministrator("ben"));
    ASSERT_FALSE(ben->createHTTPConfig());
    const auto guid = *ben->generatedUID();
    // The entry is stored under the GUID and holds the short name and the home folder; at() throws
    // if it is missing.
    EXPECT_EQ(machine->section<WebSharingSection>()->configurations.at(guid),
              (WebSharingSection::Configuration{"ben", "/Users/ben"}));
    ASSERT_FALSE(ben->deleteHTTPConfig());
    EXPECT_TRUE(machine->section<WebSharingSection>()->configurations.empty());
}

TEST_F(AdvancedRecordWrites, AGroupStoresItsNameIDAndUUIDWithClose) {
    const auto staff = GroupRecord::make(machine, *machine->groupByName("staff"));
    EXPECT_TRUE(staff->setgid(30)) << "not open";
    ASSERT_TRUE(staff->open());
    ASSERT_FALSE(staff->setRecordNameTo("people"));
    ASSERT_FALSE(staff->setgid(30));
    // A malformed UUID is refused without spoiling the changes already pending, which close still
    // stores.
    EXPECT_TRUE(staff->setGeneratedUID("not-a-uuid"));
    const auto uuid = UUID::random().string();
    ASSERT_FALSE(staff->setGeneratedUID(uuid));
    EXPECT_EQ(staff->name(), "people");
    // The machine knows the group by its old name until close, though the record already shows the
    // new one.
    EXPECT_TRUE(machine->groupByName("staff"));
    ASSERT_FALSE(staff->close());
    const auto stored = machine->groupByName("people");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->gid, 30);
    EXPECT_EQ(stored->guid, uuid);
    // The GUID identifies the entry, so this shows that the record follows its entry to the new
    // one.
    EXPECT_EQ(staff->generatedUID(), uuid);
    EXPECT_EQ(stored->members, (std::vector<std::string>{"ana", "ben"}));
}

TEST_F(AdvancedRecordWrites, TheAdvancedAttributesSurviveTheMachineFile) {
    auto ben = *machine->userByName("ben");
    ben.authenticationAuthority = ";ShadowHash;";
    ben.linkedOnlineNames = {"ben@example.com"};
    machine->updateUser(ben);
    const auto file = folder / "machine.json";
    machine->saveTo(file);
    const auto loaded = Machine::load(file);
    // Compares the whole user, so a field that is lost on saving or loading shows up even if it is
    // not set above.
    EXPECT_EQ(*loaded->userByName("ben"), ben);
}

TEST_F(AdvancedRecordWrites, LinkedNamesAreStoredOnlyByACommitWithAnAuthorization) {
    LinkedNamesIdentity identity(*record("ben")->generatedUID());
    ASSERT_TRUE(identity.addLinkedName("ben@example.com"));
    EXPECT_TRUE(machine->userByName("ben")->linkedOnlineNames.empty());
    // A commit without an authorization returns an error but keeps the added name pending, so the
    // later commit needs no second addLinkedName.
    EXPECT_TRUE(identity.commit(nullptr));
    EXPECT_TRUE(machine->userByName("ben")->linkedOnlineNames.empty());
    const auto ana = MachineBuilder::authorizationFor("ana");
    EXPECT_FALSE(identity.commit(&ana)) << "the refused change waits for an authorized commit";
    EXPECT_EQ(machine->userByName("ben")->linkedOnlineNames, std::vector<std::string>{"ben@example.com"});
}

TEST_F(AdvancedRecordWrites, TheGroupNameQueryComparesExactly) {
    EXPECT_EQ(identity_queries::findGroupsNamed("staff").results->size(), 1u);
    // A difference in case and a mere prefix both find nothing, and that is an empty list rather
    // than no result.
    EXPECT_TRUE(identity_queries::findGroupsNamed("Staff").results->empty());
    EXPECT_TRUE(identity_queries::findGroupsNamed("staf").results->empty());
}

} // namespace
