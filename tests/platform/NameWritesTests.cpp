// The full-name rule, the records' administrator answers, the name writes of
// the records, and the contacts database.

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords+Names.h"
#include "platform/AccountRecords.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/Contacts.h"
#include "platform/DirectoryNotifications.h"
#include "platform/DirectoryNotifier.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemBeep.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Every test gets a fresh machine whose logged-in administrator is ana; bo is a standard user and
// a member of team. No authorization is held at the start, so a test that wants a write to succeed
// calls authorizeAs first.
class NameWrites : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        builder.admin("ana", "Ana", 501)
            .user("bo", "Bo", 502)
            .group("team", "Team", 600, {"bo"})
            .loggedIn("ana");
        machine = builder.build();
        machine->saveTo(folder / "machine.json");
        // setFile names the file that later writes go to, which is how tests can load machine.json
        // again and see what a commit stored.
        machine->setFile(folder / "machine.json");
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }
    UserRecordRef user(const std::string& name) {
        // The lookup result is dereferenced unchecked, so the name must be one that SetUp built.
        return UserRecord::findUserByID(machine->userByName(name)->uid, false);
    }
    void authorizeAs(const std::string& name) {
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor(name)));
    }

    // Members are destroyed in reverse order, so the scheduler outlives the folder and the machine
    // pointer.
    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

} // namespace

TEST(FullNameRule, AcceptsAnyTextButControlCharactersColonsAndOverlongOnes) {
    EXPECT_TRUE(AccountAdministration::isValidFullName(""));
    // The accented letters and the curly apostrophe are multi-byte in UTF-8, with bytes of 0x80
    // and up. Where char is signed these are negative, so a plain comparison with 0x20 would
    // wrongly take them for control characters.
    EXPECT_TRUE(AccountAdministration::isValidFullName("Chloé O’Brien-Łęcka"));
    EXPECT_TRUE(AccountAdministration::isValidFullName(std::string(255, 'a')));
    EXPECT_FALSE(AccountAdministration::isValidFullName(std::string(256, 'a')));
    // The 192 ASCII letters leave 63 of the 255 bytes. An é takes two bytes in UTF-8, so 32 of
    // them are already too many, although the text has fewer than 255 characters.
    EXPECT_FALSE(AccountAdministration::isValidFullName(std::string(128, 'a') + std::string(64, 'a') +
                                                        "éééééééééééééééééééééééééééééééééé"))
        << "bytes count, not characters";
    EXPECT_FALSE(AccountAdministration::isValidFullName("Ana:Admin"));
    EXPECT_FALSE(AccountAdministration::isValidFullName("Ana\nAdmin"));
    EXPECT_FALSE(AccountAdministration::isValidFullName("Ana\tAdmin"));
    // DEL is the one ASCII control character above the printable range; a check for values below
    // 0x20 alone would let it through.
    EXPECT_FALSE(AccountAdministration::isValidFullName(std::string("Ana\x7F")));
}

TEST_F(NameWrites, AnAdministratorThroughANestedGroupIsNoDirectOne) {
    // The group is copied, changed and written back with updateGroup; nested groups are listed by
    // GUID, not by name. Afterwards bo reaches admin by way of team, while ana is listed in it
    // herself.
    auto admin = *machine->groupByName(Machine::adminGroupName);
    admin.nestedGroups.push_back(machine->groupByName("team")->guid);
    machine->updateGroup(admin);
    EXPECT_TRUE(user("ana")->isAdministrator());
    EXPECT_TRUE(user("ana")->isDirectAdministrator());
    EXPECT_TRUE(user("bo")->isAdministrator());
    EXPECT_FALSE(user("bo")->isDirectAdministrator());
    // Records taken from the full listing must give the same two answers as a record looked up by
    // ID.
    const auto listed = UserRecord::allLocalUsers();
    const auto bo =
        std::find_if(listed.begin(), listed.end(), [](const auto& r) { return r->name() == "bo"; });
    ASSERT_NE(bo, listed.end());
    EXPECT_TRUE((*bo)->isAdministrator());
    EXPECT_FALSE((*bo)->isDirectAdministrator());
}

TEST_F(NameWrites, ARecordWritesItsNameSavesAndPostsTheChange) {
    // The notifier has to exist before the writes, since it turns changes of the machine into
    // posts.
    DirectoryNotifier notifier(machine);
    std::vector<std::string> posted;
    using namespace directory_notifications;
    for (const auto name : {fullUserNameDidChange, groupRealNameDidChange})
        NotificationCenter::distributedCenter().addObserver(
            this, std::string(name), [&posted](const Notification& n) { posted.push_back(n.name); },
            SuspensionBehavior::deliverImmediately);
    authorizeAs("ana");
    // These calls return a failure, so an empty result, read as false, means the write went
    // through.
    EXPECT_FALSE(record_names::setFullNameAndCommit(*user("bo"), "Bo Smith"));
    EXPECT_FALSE(record_names::setRealNameAndClose(*GroupRecord::findGroupByName("team"), "The Team"));
    scheduler.runUntilIdle();
    // The observers hold a reference to the local vector, and the center outlives this test, so
    // they must go before the function returns.
    NotificationCenter::distributedCenter().removeObserver(this);
    EXPECT_EQ(posted, (std::vector<std::string>{std::string(fullUserNameDidChange),
                                                std::string(groupRealNameDidChange)}));
    // Nothing here calls save, so finding the new names in the file shows that the writes stored
    // them themselves.
    const auto saved = Machine::load(folder / "machine.json");
    EXPECT_EQ(saved->userByName("bo")->fullName, "Bo Smith");
    EXPECT_EQ(saved->groupByName("team")->realName, "The Team");
    EXPECT_EQ(machine->journal().last()->who, "ana");
}

TEST_F(NameWrites, AWriteWithoutAnAdministratorsAuthorizationIsRefusedAndJournalled) {
    // With no authorization held, the write fails, leaves the name alone and still adds a journal
    // entry, marked as not succeeded.
    const auto refused = record_names::setFullNameAndCommit(*user("bo"), "Bo Smith");
    ASSERT_TRUE(refused);
    EXPECT_EQ(machine->userByName("bo")->fullName, "Bo");
    ASSERT_TRUE(machine->journal().last());
    EXPECT_FALSE(machine->journal().last()->succeeded());

    authorizeAs("bo");
    EXPECT_TRUE(record_names::setRealNameAndClose(*GroupRecord::findGroupByName("team"), "Mine"))
        << "a standard user's authorization names no administrator";
    EXPECT_EQ(machine->groupByName("team")->realName, "Team");

    authorizeAs("ana");
    // Ana's authorization is enough for this write, so the colon is the only reason left to refuse
    // it.
    EXPECT_TRUE(record_names::setFullNameAndCommit(*user("bo"), "Bo:Smith"))
        << "the rule holds for writes too";
    EXPECT_FALSE(GroupRecord::findGroupByName("nobody"));
}

TEST_F(NameWrites, TheContactsDatabaseRoundTripsThroughTheMachineFile) {
    EXPECT_TRUE(contacts::hasDatabase());
    EXPECT_FALSE(contacts::meCard());
    const auto made = contacts::addMeCard("ana");
    ASSERT_TRUE(made && made->uniqueId);
    machine->save();
    // Swapping in a machine loaded from the file makes the next meCard answer come from what was
    // saved, not from the object that addMeCard changed.
    AccountAdministration::setMachine(Machine::load(folder / "machine.json"));
    const auto again = contacts::meCard();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *made);
}

TEST_F(NameWrites, TheBeepCountsAndTellsTheFlasherOnTheMainQueue) {
    int flashes = 0;
    system_beep::setFlasher([&flashes] { ++flashes; });
    system_beep::beep();
    EXPECT_EQ(system_beep::count(), 1);
    // The count rises within beep itself, but the flasher waits for the scheduler, so it has not
    // run yet.
    EXPECT_EQ(flashes, 0);
    scheduler.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    // The flasher refers to the local counter and is kept outside this test, so it is taken away
    // before the counter ends.
    system_beep::setFlasher(nullptr);
}
