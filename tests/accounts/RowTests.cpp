/*
 * Checks what the controller works out for a single account row: its subtitle, its display name
 * and its picture. Most tests alter a record on the simulated machine, read it back into a new
 * User and hand that to the controller, so the answer depends on the record and not on the listed
 * row. Guest login, guest sharing and the screen's scale are set outside the record, before the
 * controller is asked. Default pictures are kept once made, so the scale has to be in place before
 * anything asks for them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/ControllerFixture.h"
#include "core/SharedPointsManager.h"
#include "platform/SystemImages.h"
#include "platform/SystemServices.h"

using namespace pane;
using pane::testing::ControllerFixture;
using pane::testing::MachineBuilder;

namespace {

// Serves both as picture data in a record and as the content of a picture file. There is a header
// but no image after it, so the tests can expect a picture object and its source, not real pixels.
const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};

class Rows : public ControllerFixture {
protected:
    // Returns a new User over the re-read record, not the row in the controller's list. The change
    // stays on the machine afterwards, so a test that goes on with the same user has to undo it.
    std::shared_ptr<User> userWith(const std::string& name, const std::function<void(UserData&)>& change) {
        auto data = *machine->userByName(name);
        change(data);
        machine->updateUser(data);
        return std::make_shared<User>(UserRecord::findUserByID(data.uid, false));
    }
};

TEST_F(Rows, SubtitlesByKindAndRecordFlags) {
    auto& c = load();
    struct Case {
        const char* user;
        std::function<void(UserData&)> change;
        std::string expected;
    };
    // The parts come in a fixed order: kind, Network, Mobile, Sharing Only. "Standard" appears
    // only when no flag adds a part, so a network account reads "Network" and not "Standard,
    // Network", whereas "Admin, this" stays in front of "Mobile".
    const std::vector<Case> cases{
        {"adam", [](UserData&) {}, "Standard"},
        {"adam", [](UserData& u) { u.local = false; }, "Network"},
        {"adam", [](UserData& u) { u.mobileHome = true; }, "Mobile"},
        {"adam", [](UserData& u) { u.sharingOnly = true; }, "Sharing Only"},
        {"adam", [](UserData& u) { u.local = false, u.sharingOnly = true; }, "Network, Sharing Only"},
        {"adam", [](UserData& u) { u.local = false, u.mobileHome = true, u.sharingOnly = true; },
         "Network, Mobile, Sharing Only"},
        {"zoe", [](UserData& u) { u.mobileHome = true; }, "Admin, this, Mobile"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        auto user = userWith(row.user, row.change);
        // The logged-in user is checked on the account the controller already holds, so the
        // changed record has to show through it as well.
        if (std::string(row.user) == "zoe")
            user = c.me.peek();
        EXPECT_EQ(c.details(*user), row.expected);
        // Clears the flags for the next row. Without this, the fourth row would still carry
        // Network and Mobile from the two before it and read "Network, Mobile, Sharing Only".
        userWith(row.user, [](UserData& u) { u.local = true, u.mobileHome = false, u.sharingOnly = false; });
    }

    // Another administrator, on a network node, with a mobile home.
    addToMachine("max", "Max", 530, true);
    auto max = userWith("max", [](UserData& u) { u.local = false, u.mobileHome = true; });
    EXPECT_EQ(c.details(*max), "Admin, others, Network, Mobile");
    // A standard account on the guest's record.
    auto onGuest = std::make_shared<User>(c.guest.peek()->userRecord());
    // The kind set here does not decide the subtitle: the guest's record wins and gives "Guest".
    onGuest->setKind(Account::Kind::standard);
    EXPECT_EQ(c.details(*onGuest), "Guest");

    auto adam = c.users.peek()[1];
    // A deletion under way replaces the whole subtitle instead of adding a part to it.
    adam->pendingDeletion = true;
    EXPECT_EQ(c.details(*adam), "Deleting Account…");
    EXPECT_EQ(c.details(*c.groups.peek()[0]), "");
}

TEST_F(Rows, GuestSubtitleByLoginAndSharing) {
    auto& c = load();
    struct Case {
        bool record;
        bool login;
        bool sharing;
        std::string expected;
    };
    // Without a record the login setting has no say: login and sharing both on give "Sharing
    // only", and login alone gives "Off".
    for (const auto& row : std::vector<Case>{{true, true, true, "Login, Sharing"},
                                             {true, true, false, "Login only"},
                                             {true, false, true, "Sharing only"},
                                             {true, false, false, "Off"},
                                             {false, true, true, "Sharing only"},
                                             {false, true, false, "Off"}}) {
        SCOPED_TRACE(row.expected);
        guest_configuration::setGuestLoginEnabled(MachineBuilder::authorizationFor("zoe"), row.login);
        SharedPointsManager::sharedManager().setKWRGuestAccessEnabled(row.sharing);
        // A User made without a record stands for the guest that has none.
        auto guest = row.record ? c.guest.peek() : std::make_shared<User>();
        EXPECT_EQ(c.details(*guest), row.expected);
    }
}

TEST_F(Rows, DisplayNames) {
    auto& c = load();
    GroupData group;
    group.guid = "G-x";
    group.name = "nameonly";
    group.gid = 700;
    machine->addGroup(group);
    c.addGroup(700);
    auto added = AccountsCache::shared().group("nameonly");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->displayName.peek(), "nameonly"); // no full name: the short name
    EXPECT_EQ(c.displayName(*c.guest.peek()), "Guest User");
    // Every listed name is known after the load: asked again, a listed user's
    // name comes extended; only the repeated-name passes decide what rows show.
    EXPECT_EQ(c.displayName(*c.users.peek()[1]), "Adam (adam)");
    EXPECT_EQ(c.users.peek()[1]->displayName.peek(), "Adam");
    // A second holder of a known name: the extended form.
    auto second = std::make_shared<User>(UserRecord::findUserByID(503, false));
    // The record is still Bea's and only the short name differs. The "%@" in it has to come out
    // unchanged, which would fail if the name were used as part of a format string.
    second->setUnixName("bea%@");
    EXPECT_EQ(c.displayName(*second), "Bea (bea%@)");
}

TEST_F(Rows, PicturesFromDataThenFileThenTheDefault) {
    // The count is the full length of png and has to follow it if the array changes. Both streams
    // are temporaries, closed at the end of their statements, so the files are complete before the
    // controller loads.
    std::ofstream(folder / "face.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 12);
    std::ofstream(folder / "note.txt") << "not a picture";
    auto& c = load();

    // Usable data wins, so the unusable file named beside it does not matter.
    auto fromData = userWith("adam", [](UserData& u) { u.pictureData = png, u.picture = "/note.txt"; });
    auto picture = c.loadPicture(*fromData);
    ASSERT_TRUE(picture && picture->source());
    EXPECT_EQ(picture->size(), (PlatformImage::Size{32, 32}));
    EXPECT_EQ(picture->source()->data(), png);

    // These two bytes are no picture, so the lookup moves on to the file, which the record names
    // relative to the picture folder.
    auto fromFile = userWith("adam", [](UserData& u) {
        u.pictureData = {'x', 'y'}, u.picture = "/face.png";
    });
    picture = c.loadPicture(*fromFile);
    ASSERT_TRUE(picture && picture->source());
    EXPECT_EQ(picture->source()->file().filename(), "face.png");

    // A file that is no picture, a path that climbs out of the folder and a missing file each end
    // at the default picture.
    for (const char* path : {"/note.txt", "/../outside.png", "/missing.png"}) {
        auto without = userWith("adam", [&](UserData& u) { u.pictureData.clear(), u.picture = path; });
        EXPECT_EQ(c.loadPicture(*without), c.defaultUserPicture()) << path;
    }
    EXPECT_EQ(c.defaultUserPicture()->name(), "generic-user-2");
    EXPECT_EQ(c.loadPicture(*std::make_shared<User>()), c.defaultGuestPicture()); // a record-less guest
}

TEST_F(Rows, DefaultPicturesAreMadeOnceAndShared) {
    // Set before load(), because the group picture is rendered once for the scale found then: 64
    // points at scale 1 give 64 pixels a side.
    machine->setSection(DisplaySection{.backingScale = 1.0});
    auto& c = load();
    const auto guest = c.defaultGuestPicture();
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->size(), (PlatformImage::Size{64, 64}));
    EXPECT_EQ(c.guest.peek()->platformImage(), guest);
    const auto group = c.defaultGroupPicture();
    ASSERT_TRUE(group && group->source());
    EXPECT_EQ(group->size(), (PlatformImage::Size{64, 64}));
    EXPECT_EQ(group->source()->size(), (PlatformImage::Size{64, 64})); // rendered at scale 1
    for (const auto& listed : c.groups.peek())
        EXPECT_EQ(listed->platformImage(), group);
    EXPECT_EQ(c.users.peek()[1]->platformImage(), c.defaultUserPicture());
    EXPECT_EQ(c.users.peek()[2]->platformImage(), c.defaultUserPicture());

    // Without a main screen the icon is rendered at scale 2.
    reset();
    // Comes after the reset, so the picture is rendered afresh: 64 points at scale 2 give 128
    // pixels a side.
    machine->setSection(DisplaySection{});
    EXPECT_EQ(AccountsController::shared().defaultGroupPicture()->source()->size(),
              (PlatformImage::Size{128, 128}));
}

} // namespace
