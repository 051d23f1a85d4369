/*
 * Checks which notifications a DirectoryNotifier posts when the records or sections of a machine
 * change. The fixture joins machine, notifier and notification center, and records the description
 * of each post it observes. Every check passes one edit to changes(), which drains the scheduler
 * and returns just the posts from that edit, to be compared with the full expected list. Order
 * therefore matters as well as content, and later steps in a test build on the records left by
 * earlier ones.
 */
#include <gtest/gtest.h>

#include "foundation/TestScheduler.h"
#include "platform/DirectoryNotifier.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

// Members are destroyed in reverse order of declaration, so the notifier goes before the machine
// and center it was built with, and the scheduler goes last.
class Directory : public ::testing::Test {
protected:
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.admin("ann", "Ann", 501).user("ben", "Ben", 502).guest().group("team", "Team", 600, {"ann"});
        machine = builder.build();
        notifier = std::make_unique<DirectoryNotifier>(machine, center);
        // Only the names listed in this fixture are recorded; a post under another name leaves
        // seen unchanged.
        for (const auto& name : names)
            center.addObserver(this, name,
                               [this](const Notification& n) { seen.push_back(n.description()); });
    }
    // Clearing first drops posts from earlier steps, and running until idle delivers what the
    // change queued before the result is copied out.
    std::vector<std::string> changes(const std::function<void()>& change) {
        seen.clear();
        change();
        scheduler.runUntilIdle();
        return seen;
    }
    // Edits a copy and writes the whole record back, so the machine sees one update per call. The
    // lookup result is dereferenced unchecked: the name must be the record's current one.
    void changeUser(const std::string& name, const std::function<void(UserData&)>& edit) {
        auto data = *machine->userByName(name);
        edit(data);
        machine->updateUser(data);
    }
    void changeGroup(const std::string& name, const std::function<void(GroupData&)>& edit) {
        auto data = *machine->groupByName(name);
        edit(data);
        machine->updateGroup(data);
    }

    // Observers are registered by exact name, so a notification to be tested has to be listed here
    // first.
    const std::vector<std::string> names{"com.velmora.UserWasAddedNotification",
                                         "com.velmora.UserWasRemovedNotification",
                                         "com.velmora.UserWasEnabledNotification",
                                         "com.velmora.UserWasDisabledNotification",
                                         "com.velmora.FullUserNameDidChangeNotification",
                                         "com.velmora.UserNameDidChangeNotification",
                                         "com.velmora.UserAdminStatusDidChangeNotification",
                                         "com.velmora.UserPictureDidChangeNotification",
                                         "com.velmora.kGuestUserStatusDidChangeNotification",
                                         "com.velmora.GroupWasAddedNotification",
                                         "com.velmora.GroupWasRemovedNotification",
                                         "com.velmora.GroupNameDidChangeNotification",
                                         "com.velmora.GroupRealNameDidChangeNotification",
                                         "com.velmora.GroupMembershipDidChangeNotification",
                                         "com.velmora.UserParentalControlsDidChange"};
    TestScheduler scheduler;
    TemporaryFolder folder;
    NotificationCenter center;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<DirectoryNotifier> notifier;
    std::vector<std::string> seen;
};

// Builds the expected description; user("UserWasAddedNotification", 503) gives "name =
// com.velmora.UserWasAddedNotification; userInfo = {uid = 503}". It must match
// Notification::description() character for character.
std::string user(const std::string& what, int uid) {
    return "name = com.velmora." + what + "; userInfo = {uid = " + std::to_string(uid) + "}";
}
std::string group(const std::string& what, int gid) {
    return "name = com.velmora." + what + "; userInfo = {gid = " + std::to_string(gid) + "}";
}
// The guest status post carries no uid, so its description ends after the name.
const std::string guestStatus = "name = com.velmora.kGuestUserStatusDidChangeNotification";
using Seen = std::vector<std::string>;

TEST_F(Directory, EachRecordChangePostsWhatThePlatformWould) {
    UserData cy;
    cy.guid = "G-cy";
    cy.name = "cy";
    cy.uid = 503;
    EXPECT_EQ(changes([&] { machine->addUser(cy); }), (Seen{user("UserWasAddedNotification", 503)}));
    EXPECT_EQ(changes([&] { changeUser("cy", [](UserData& u) { u.fullName = "Cy"; }); }),
              (Seen{user("FullUserNameDidChangeNotification", 503)}));
    // From here the record is found as "cyd"; its guid stays "G-cy", which is what the removal
    // below uses.
    EXPECT_EQ(changes([&] { changeUser("cy", [](UserData& u) { u.name = "cyd"; }); }),
              (Seen{user("UserNameDidChangeNotification", 503)}));
    EXPECT_EQ(changes([&] { changeUser("cyd", [](UserData& u) { u.disabled = true; }); }),
              (Seen{user("UserWasDisabledNotification", 503)}));
    EXPECT_EQ(changes([&] { changeUser("cyd", [](UserData& u) { u.disabled = false; }); }),
              (Seen{user("UserWasEnabledNotification", 503)}));
    EXPECT_EQ(changes([&] { changeUser("cyd", [](UserData& u) { u.picture = "/p.png"; }); }),
              (Seen{user("UserPictureDidChangeNotification", 503)}));
    // Enabling the guest posts the guest status alone, without the UserWasEnabledNotification that
    // an ordinary user gets.
    EXPECT_EQ(changes([&] { changeUser("Guest", [](UserData& u) { u.disabled = false; }); }),
              (Seen{guestStatus}));
    EXPECT_EQ(changes([&] { machine->removeUser("G-cy"); }), (Seen{user("UserWasRemovedNotification", 503)}));
    // Nothing the pane shows changed: nothing posted.
    EXPECT_EQ(changes([&] { machine->setPassword("ben", "x"); }), Seen{});
}

TEST_F(Directory, GroupChangesAndAdministratorsThroughTheAdminGroup) {
    GroupData art{"G-art", "art", "Art", 700, {}, {}};
    EXPECT_EQ(changes([&] { machine->addGroup(art); }), (Seen{group("GroupWasAddedNotification", 700)}));
    EXPECT_EQ(changes([&] { changeGroup("art", [](GroupData& g) { g.name = "arts"; }); }),
              (Seen{group("GroupNameDidChangeNotification", 700)}));
    EXPECT_EQ(changes([&] { changeGroup("arts", [](GroupData& g) { g.realName = "Arts"; }); }),
              (Seen{group("GroupRealNameDidChangeNotification", 700)}));
    // Membership of an ordinary group posts only the group's change; ben's administrator status is
    // untouched.
    EXPECT_EQ(changes([&] { changeGroup("arts", [](GroupData& g) { g.members = {"ben"}; }); }),
              (Seen{group("GroupMembershipDidChangeNotification", 700)}));
    EXPECT_EQ(changes([&] { machine->removeGroup("G-art"); }),
              (Seen{group("GroupWasRemovedNotification", 700)}));
    // The new list replaces ann with ben, so both change status: 501 loses it and 502 gains it.
    // The group's own post comes first, then the users.
    EXPECT_EQ(changes([&] { changeGroup("admin", [](GroupData& g) { g.members = {"ben"}; }); }),
              (Seen{group("GroupMembershipDidChangeNotification", 80),
                    user("UserAdminStatusDidChangeNotification", 501),
                    user("UserAdminStatusDidChangeNotification", 502)}));
}

TEST_F(Directory, TheGuestAccountAndFamilySettingsPostWhatThePlatformWould) {
    // A copy is kept so the same guest, guid included, can be added back after the removal.
    const auto guest = *machine->userByName("Guest");
    // Adding or removing the guest posts the ordinary user notification first and the guest status
    // second.
    EXPECT_EQ(changes([&] { machine->removeUser(guest.guid); }),
              (Seen{user("UserWasRemovedNotification", 201), guestStatus}));
    EXPECT_EQ(changes([&] { machine->addUser(guest); }),
              (Seen{user("UserWasAddedNotification", 201), guestStatus}));

    // Replaces the whole section with a single entry keyed by the guest's guid, so each call
    // states the complete family settings.
    const auto settings = [&](nlohmann::json value) {
        machine->setSection(GuestSection{.familySettings = {{guest.guid, std::move(value)}}});
    };
    // Going from no entry to an empty object already counts as a change; writing the same empty
    // object again, as the next step does, posts nothing.
    EXPECT_EQ(changes([&] { settings(nlohmann::json::object()); }),
              (Seen{user("UserParentalControlsDidChange", 201)}));
    EXPECT_EQ(changes([&] { settings(nlohmann::json::object()); }), Seen{});
    EXPECT_EQ(changes([&] {
                  settings({{"limitAdultWebsites", true}});
              }),
              (Seen{user("UserParentalControlsDidChange", 201)}));
    // A guest setting held in a different section does not count as a family settings change.
    EXPECT_EQ(changes([&] {
                  machine->setSection(FileSharingSection{.guestAccess = {{"smb", true}}});
              }),
              Seen{});
    // A default section has no entry for the guest, so dropping the stored settings is one more
    // change.
    EXPECT_EQ(changes([&] { machine->setSection(GuestSection{}); }),
              (Seen{user("UserParentalControlsDidChange", 201)}));
}

TEST_F(Directory, NothingIsPostedOnceTheNotifierIsGone) {
    // The center and its observers remain, so an empty result shows that the posts came from the
    // notifier and end with it.
    notifier.reset();
    EXPECT_EQ(changes([&] { changeUser("ben", [](UserData& u) { u.fullName = "B"; }); }), Seen{});
}

} // namespace
