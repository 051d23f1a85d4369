/*
 * Checks the administrative writes on user and group records, the disk encryption reset and the
 * identity changes against a small machine built anew for each test. Record writes take their
 * right from the authorization that authorize() puts into the shared configuration, while the
 * encryption reset and the identity commit are handed theirs as an argument. A write that passes
 * changes the machine, and the notifier turns that change into posts which the fixture gathers in
 * seen once the scheduler runs. Refused writes post nothing, so the tests read the results, the
 * journal, the posts and the saved file side by side.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryNotifier.h"
#include "platform/DiskEncryption.h"
#include "platform/IdentityServices.h"
#include "platform/RecordAdministration.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

// Ann is the administrator; ben is a standard user with one linked account, and crew starts
// without members. No authorization is held until a test calls authorize.
class RecordWrites : public ::testing::Test {
protected:
    void SetUp() override {
        pane::testing::resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        builder.admin("ann", "Ann", 501)
            .user("ben", "Ben", 502)
            .linkedAccounts({"ben@example.com"}, false)
            .group("team", "Team", 600, {"ann"})
            .group("crew", "Crew", 601)
            .olderDiskEncryption()
            .processOwners({0, 501});
        machine = builder.build();
        machine->saveTo(folder / "machine.json");
        machine->setFile(folder / "machine.json");
        AccountAdministration::setMachine(machine);
        // The notifier posts to the fixture's own center, so posts from elsewhere in the process
        // cannot end up in seen.
        notifier = std::make_unique<DirectoryNotifier>(machine, center);
        // Only these two names are gathered; a test that counts seen does not count posts of other
        // kinds.
        for (const auto* name : {"com.velmora.UserAdminStatusDidChangeNotification",
                                 "com.velmora.GroupMembershipDidChangeNotification"})
            center.addObserver(this, name,
                               [this](const Notification& n) { seen.push_back(n.description()); });
    }
    void TearDown() override {
        // The notifier works on the machine and the center, so it goes first, before the machine
        // is taken away and the shared state is reset.
        notifier.reset();
        AccountAdministration::setMachine(nullptr);
        pane::testing::resetProcessStateForTesting();
    }
    void authorize() {
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("ann")));
    }
    // Makes a new record object on each call. The name must exist, because the lookup is
    // dereferenced unchecked.
    UserRecordRef userRecord(const std::string& name) {
        return UserRecord::make(machine, *machine->userByName(name));
    }
    GroupRecordRef groupRecord(const std::string& name) {
        return GroupRecord::make(machine, *machine->groupByName(name));
    }
    // Parses the file anew on each call, so a result taken before a write does not show that
    // write.
    nlohmann::json saved() const {
        return nlohmann::json::parse(pane::testing::readFile(folder / "machine.json"));
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    // The observers capture the fixture, but the center is a member and ends with it, so TearDown
    // need not remove them.
    NotificationCenter center;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<DirectoryNotifier> notifier;
    std::vector<std::string> seen;
};

TEST_F(RecordWrites, TheAdministratorFlagIsAdminMembershipPostedAndSaved) {
    authorize();
    const auto ben = userRecord("ben");
    // An empty result means success. The record answers as an administrator at once, while the
    // posts wait for the scheduler.
    EXPECT_FALSE(record_administration::setAdministrator(*ben, true));
    EXPECT_TRUE(ben->isAdministrator());
    scheduler.runUntilIdle();
    // One flag gives two posts, the membership of the admin group (gid 80) first and then ben's
    // changed status.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "name = com.velmora.GroupMembershipDidChangeNotification; userInfo = {gid = 80}",
                        "name = com.velmora.UserAdminStatusDidChangeNotification; userInfo = {uid = 502}"}));
    bool savedAsAdmin = false;
    // The document is kept in a variable because the loop refers into it; looping over a part of a
    // temporary would leave that reference dangling.
    const auto file = saved();
    for (const auto& group : file["groups"])
        if (group["name"] == "admin")
            savedAsAdmin = group["members"].dump().find("\"ben\"") != std::string::npos;
    EXPECT_TRUE(savedAsAdmin);
}

TEST_F(RecordWrites, WithoutAHeldAuthorizationEveryWriteIsRefusedAndJournalled) {
    const auto ben = userRecord("ben");
    const auto team = groupRecord("team");
    EXPECT_TRUE(record_administration::setAdministrator(*ben, true));
    EXPECT_TRUE(record_administration::addMember(*team, *ben));
    EXPECT_TRUE(record_administration::addNestedGroup(*team, *groupRecord("crew")));
    EXPECT_FALSE(ben->isAdministrator());
    EXPECT_FALSE(record_administration::hasMember(*team, *ben));
    // Asking for membership or administrator status leaves no entry, so the journal holds just the
    // three refused writes.
    const auto entries = machine->journal().entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.succeeded()) << entry.operation;
    scheduler.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

TEST_F(RecordWrites, MembersAndNestedGroupsAreAskedAddedAndRemoved) {
    authorize();
    const auto ben = userRecord("ben");
    const auto team = groupRecord("team");
    const auto crew = groupRecord("crew");
    EXPECT_FALSE(record_administration::hasMember(*team, *ben));
    EXPECT_TRUE(record_administration::hasMember(*team, *userRecord("ann")));
    EXPECT_FALSE(record_administration::addMember(*team, *ben));
    EXPECT_FALSE(record_administration::addNestedGroup(*team, *crew));
    EXPECT_TRUE(record_administration::hasMember(*team, *ben));
    EXPECT_TRUE(record_administration::hasNestedGroup(*team, *crew));
    // Crew is already inside team, so putting team into crew would close a loop. It is refused
    // even though an authorization is held.
    EXPECT_TRUE(record_administration::addNestedGroup(*crew, *team)) << "no group ends up inside itself";
    EXPECT_FALSE(record_administration::removeMember(*team, *ben));
    EXPECT_FALSE(record_administration::removeNestedGroup(*team, *crew));
    EXPECT_FALSE(record_administration::hasMember(*team, *ben));
    EXPECT_FALSE(record_administration::hasNestedGroup(*team, *crew));
    scheduler.runUntilIdle();
    // Two additions and two removals went through; the refused nesting and the questions add no
    // post.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(RecordWrites, ProcessOwnersComeAsListed) {
    EXPECT_EQ(record_administration::processOwners(), nlohmann::json({0, 501}));
    // Restoring the section from nothing removes it. The answer is then no list at all, which
    // differs from an empty list.
    machine->restoreSection<ProcessesSection>(std::nullopt);
    EXPECT_FALSE(record_administration::processOwners());
}

TEST_F(RecordWrites, TheDiskEncryptionResetChecksTheAdministratorAndBothGUIDs) {
    const auto auth = MachineBuilder::authorizationFor("ann");
    const auto ann = machine->userByName("ann")->guid;
    const auto ben = machine->userByName("ben")->guid;
    // The password that the builder gave ann, so the first call has every argument right and the
    // later ones each spoil something.
    const Secret right(MachineBuilder::passwordFor("ann"));
    EXPECT_TRUE(disk_encryption::bootVolumeUsesOlderEncryption());
    // Here true means success, the opposite of the record writes above, whose result is a failure.
    EXPECT_TRUE(disk_encryption::resetPassword(auth, ann, right, ben, Secret("fresh-secret")));
    EXPECT_FALSE(disk_encryption::resetPassword(auth, ann, Secret("wrong"), ben, Secret("fresh-secret")));
    // Ben's GUID exists but belongs to no administrator, so he cannot stand in for ann.
    EXPECT_FALSE(disk_encryption::resetPassword(auth, ben, Secret("ben-pw"), ben, Secret("fresh-secret")));
    EXPECT_FALSE(disk_encryption::resetPassword(auth, ann, right, "NO-SUCH-GUID", Secret("fresh-secret")));
    EXPECT_FALSE(
        disk_encryption::resetPassword(Authorization({}, {}), ann, right, ben, Secret("fresh-secret")));
    // All five attempts are journalled, the four refused ones included.
    EXPECT_EQ(machine->journal().size(), 5u);
    // The new password must not appear as plain text in the machine file.
    EXPECT_EQ(pane::testing::readFile(folder / "machine.json").find("fresh-secret"), std::string::npos);
}

TEST_F(RecordWrites, AnIdentityKeepsItsChangeUntilACommitWithAnAuthorization) {
    const auto authority = identity_services::velmoraIDAuthority();
    ASSERT_TRUE(authority);
    const auto ben = userRecord("ben");
    const auto identity = identity_services::identityOf(*ben);
    // Two separate record objects for ben lead to the same identity, so a change not yet committed
    // is seen through either of them.
    EXPECT_EQ(identity, identity_services::identityOf(*userRecord("ben"))) << "one identity per record";
    EXPECT_EQ(identity->linkedNames(*authority), (std::vector<std::string>{"ben@example.com"}));
    EXPECT_FALSE(identity_services::identityOf(*userRecord("ann"))->linkedNames(*authority));
    identity->setAllowsPasswordReset(*authority, true);
    EXPECT_TRUE(identity->allowsPasswordReset(*authority));

    // A null pointer stands for no authorization. The commit fails with an error of the service's
    // own domain and keeps the change, so it can be tried again.
    const auto refused = identity->commit(nullptr);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->domain, identity_services::errorDomain);
    EXPECT_TRUE(identity->hasUncommittedChanges());

    const auto auth = MachineBuilder::authorizationFor("ann");
    EXPECT_FALSE(identity->commit(&auth));
    EXPECT_FALSE(identity->hasUncommittedChanges());
    // The commit saves by itself; the entry is found under the user's generated UID, not the short
    // name.
    EXPECT_TRUE(saved()["identities"][ben->generatedUID().value()]["allowsPasswordReset"].get<bool>());

    // Comes last, because from here on there is no authority to ask.
    identity_services::setAuthorityAvailableForTesting(false);
    EXPECT_FALSE(identity_services::velmoraIDAuthority());
}

} // namespace
