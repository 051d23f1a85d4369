// The controller's user and device state: the user setter, the device row's
// icon, name and note, the notifications and the actions.

#include "SSOFixture.h"
#include "platform/SystemImages.h"

namespace pane::testing {
namespace {

// Runs on the fixture's machine as it stands: ana is fully registered, ben has no status, and the
// device is enabled without an account name. Tests that need installed applications use DeviceTest
// further down.
class SSOControllerTest : public SSOFixture {};

// The scheduler is run to idle before the checks, so the empty fields are the settled state and
// not just work still waiting in the queue.
TEST_F(SSOControllerTest, BeforeAnyUserTheUserFieldsHoldTheirFirstValues) {
    auto& controller = SSOController::shared();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.user.peek(), nullptr);
    EXPECT_FALSE(controller.userSSOEnabled.peek());
    EXPECT_EQ(controller.userLogin.peek(), "");
    EXPECT_EQ(controller.userRegistrationStatusColor.peek(), ui::Color::quaternaryLabel);
    EXPECT_EQ(controller.userTokenStatusColor.peek(), ui::Color::quaternaryLabel);
    EXPECT_FALSE(controller.userTokenAuthenticationEnabled.peek());
    // Zero queries shows that the user fields are empty because nobody was asked about, not
    // because the manager gave an empty answer.
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), 0);
    // The device part is filled in from the start.
    EXPECT_TRUE(controller.deviceSSOEnabled.peek());
    // The fixture's device carries registration code 2, which reads "Registered".
    EXPECT_EQ(controller.deviceRegistrationStatus.peek(), "Registered");
}

// The setter compares accounts, not pointers: userNamed() makes a new User on each call, so a
// pointer comparison would see a change here. The refresh still runs, because the status may have
// changed even though the account did not.
TEST_F(SSOControllerTest, SettingTheSameAccountAgainTellsNobodyButAsksAgainAfterTheSetter) {
    auto& controller = SSOController::shared();
    controller.user = userNamed("ana");
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.userLogin.peek(), "ana@example.org");
    // Taken after the first refresh has run, so the difference below counts just the second
    // assignment.
    const int asked = controller.ssoManager->userStatusQueries();

    NotificationCounter userChanges(controller.user);
    NotificationCounter loginChanges(controller.userLogin);
    controller.user = userNamed("ana"); // another model of the same record
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), asked) << "never inside the setter";
    scheduler.runUntilIdle();
    EXPECT_EQ(userChanges.count(), 0);
    EXPECT_EQ(loginChanges.count(), 0);
    // Exactly one more query: the refresh was queued by the setter and ran once the scheduler did.
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), asked + 1);
}

// Two steps must stay apart: the change of user is announced inside the setter, while the fields
// derived from the status wait for the queued refresh. Between them the new user stands beside the
// old user's texts.
TEST_F(SSOControllerTest, AnotherAccountIsToldAndItsFieldsChangeOnlyLater) {
    auto& controller = showing(userNamed("ana"));
    NotificationCounter userChanges(controller.user);
    controller.user = userNamed("ben");
    EXPECT_EQ(userChanges.count(), 1);
    // Still ana's login although the user is already ben. Code that reacts to the user change must
    // not read the derived fields as if they belonged to the new user.
    EXPECT_EQ(controller.userLogin.peek(), "ana@example.org");
    scheduler.runUntilIdle();
    // Ben has no status: everything off and every code 0.
    EXPECT_FALSE(controller.userSSOEnabled.peek());
    // A missing login name gives "Not configured", while the codes give their texts for 0: method
    // "None", registration "Not registered", tokens "No SSO tokens". This differs from having no
    // user, where the login and both status texts are empty strings.
    EXPECT_EQ(controller.userLogin.peek(), "Not configured");
    EXPECT_EQ(controller.userAuthMethod.peek(), "None");
    EXPECT_EQ(controller.userRegistrationStatus.peek(), "Not registered");
    EXPECT_EQ(controller.userTokenStatus.peek(), "No SSO tokens");
}

// Both cases take the same clearing path. The authentication method and the registration action
// flag are left as they were, so a reader of those two fields can see the previous user's values
// after the user is gone.
TEST_F(SSOControllerTest, NoUserOrARecordlessUserClearsAllButTheMethodAndTheActionFlag) {
    for (const bool recordless : {false, true}) {
        SCOPED_TRACE(recordless ? "a user without a record" : "no user");
        auto& controller = showing(userNamed("ana"));
        // The two assertions guard the end of the pass: "Password" and true can only prove that
        // the fields were kept if they were there before the user was cleared.
        ASSERT_EQ(controller.userAuthMethod.peek(), "Password");
        ASSERT_TRUE(controller.userRegistrationActionEnabled.peek());
        auto shown = recordless ? std::make_shared<User>(nullptr) : nullptr;
        if (shown) {
            // Both flags are set beforehand because a new User could hold false already, and the
            // checks below would then pass without the refresh writing anything.
            shown->ssoEnabled = true;
            shown->ssoPasswordSynced = true;
        }
        const int asked = controller.ssoManager->userStatusQueries();
        controller.user = shown;
        scheduler.runUntilIdle();
        // With no record there is no account to ask about, so clearing must not cost a query.
        EXPECT_EQ(controller.ssoManager->userStatusQueries(), asked);
        EXPECT_FALSE(controller.userSSOEnabled.peek());
        EXPECT_EQ(controller.userLogin.peek(), "");
        EXPECT_EQ(controller.userRegistrationStatusColor.peek(), ui::Color::quaternaryLabel);
        EXPECT_EQ(controller.userRegistrationStatus.peek(), "");
        EXPECT_EQ(controller.userRegistrationActionTitle.peek(), "");
        EXPECT_EQ(controller.userTokenStatusColor.peek(), ui::Color::quaternaryLabel);
        EXPECT_EQ(controller.userTokenStatus.peek(), "");
        EXPECT_FALSE(controller.userTokenAuthenticationEnabled.peek());
        EXPECT_EQ(controller.userAuthMethod.peek(), "Password");
        EXPECT_TRUE(controller.userRegistrationActionEnabled.peek());
        if (shown) {
            // The recordless user's own flags are cleared too, not just the controller's fields.
            EXPECT_FALSE(shown->ssoEnabled.peek());
            EXPECT_FALSE(shown->ssoPasswordSynced.peek());
        }
        // The second pass must not inherit fields cleared by the first. The controller is fetched
        // again through showing() at the top of the loop, so the reference from this pass is not
        // used after the reset.
        resetProcessStateForTesting();
    }
}

// The controller writes to the very User object it was given, so the test can watch its own
// pointer. The password counts as synced with method 1 but not with method 3.
TEST_F(SSOControllerTest, TheShownUsersFlagsFollowItsStatus) {
    auto ana = userNamed("ana");
    auto& controller = showing(ana);
    EXPECT_TRUE(ana->ssoEnabled.peek());
    EXPECT_TRUE(ana->ssoPasswordSynced.peek());

    // Only the method moves from 1 to 3 and the status stays enabled, so the two flags must part:
    // enabled stays on, synced goes off.
    changeUser("ana", [](auto& status) { status.authenticationMethod = 3; });
    scheduler.runUntilIdle(); // the manager's notification
    EXPECT_TRUE(ana->ssoEnabled.peek());
    EXPECT_FALSE(ana->ssoPasswordSynced.peek());

    changeUser("ana", [](auto& status) { status.enabled = false; });
    scheduler.runUntilIdle();
    EXPECT_FALSE(ana->ssoEnabled.peek());
    // The method text comes from the code alone: it still reads "SmartCard" for 3 although single
    // sign-on has just been disabled.
    EXPECT_EQ(controller.userAuthMethod.peek(), "SmartCard");
}

// refreshSSOState() serves users that are not shown. It asks and writes the two flags before it
// returns, with no scheduler run, and leaves the controller's own user and fields alone.
TEST_F(SSOControllerTest, RefreshingAUsersStateRunsAtOnceAndTouchesNoField) {
    auto& controller = SSOController::shared();
    // Work queued by the controller's start is run first, so that its field changes cannot be
    // counted below.
    scheduler.runUntilIdle();
    int anyField = 0;
    auto& point = controller.observationRegistrar().point();
    // One subscription on the registrar's point covers the controller's fields together. It is
    // declared after the counter that its callback captures by reference, so it is destroyed
    // before that counter.
    ObservationSubscription subscription(&point, point.subscribe([&] { ++anyField; }));
    auto ana = userNamed("ana");
    controller.refreshSSOState(*ana);
    EXPECT_TRUE(ana->ssoEnabled.peek());
    EXPECT_TRUE(ana->ssoPasswordSynced.peek());
    auto ben = userNamed("ben");
    // Set to true first, since ben has no status and a false that was there from the beginning
    // would prove nothing.
    ben->ssoEnabled = true;
    controller.refreshSSOState(*ben);
    EXPECT_FALSE(ben->ssoEnabled.peek());
    EXPECT_EQ(anyField, 0);
    EXPECT_EQ(controller.user.peek(), nullptr);
}

// The short name is the key for a status query, so a record without one is treated as having no
// single sign-on. Both ways in are tried: the direct refresh and the setter's queued one.
TEST_F(SSOControllerTest, AUserWhoseRecordHasNoShortNameGetsBothFlagsOffWithoutAQuery) {
    UserData nameless;
    nameless.guid = "G-nameless";
    nameless.uid = 600;
    nameless.home = "/Users/nameless";
    machine->addUser(nameless);
    // Looked up by id 600 because there is no name for userNamed() to find.
    auto user = std::make_shared<User>(UserRecord::make(machine, *machine->userByID(600)));
    user->ssoEnabled = true;
    user->ssoPasswordSynced = true;

    auto& controller = SSOController::shared();
    controller.refreshSSOState(*user);
    EXPECT_FALSE(user->ssoEnabled.peek());
    EXPECT_FALSE(user->ssoPasswordSynced.peek());
    // Raised again so that the second check tests the setter's path and not what the direct call
    // left behind.
    user->ssoEnabled = true;
    controller.user = user;
    scheduler.runUntilIdle();
    EXPECT_FALSE(user->ssoEnabled.peek());
    // The count covers both paths: neither reached the manager.
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), 0);
}

class DeviceTest : public SSOFixture {
protected:
    // SetUp() calls this before the machine is built, so the applications are in place when a
    // controller first looks up a bundle. "com.example.later" is listed as well, yet the next test
    // expects it to give no icon of its own.
    void build(MachineBuilder& builder) override {
        builder.application("com.example.signon", "/Applications/Example Sign-On.app")
            .application("com.example.later", "/Applications/Later.app", true);
    }
};

TEST_F(DeviceTest, ABundleIdentifierWithoutAnApplicationOrNoneKeepsTheGenericIconWithoutALog) {
    // Three ways to end up without an icon: an identifier that is not listed, one that is listed
    // but yields nothing, and no identifier at all.
    for (const std::optional<std::string>& bundle :
         {std::optional<std::string>("com.example.missing"), std::optional<std::string>("com.example.later"),
          std::optional<std::string>()}) {
        SCOPED_TRACE(bundle.value_or("none"));
        // In the first pass the controller does not exist yet and reads this state as it starts;
        // in the later passes it exists already and learns of the change by notification.
        changeDevice([&](auto& device) { device.registeredBundleIdentifier = bundle; });
        auto& controller = SSOController::shared();
        scheduler.runUntilIdle();
        EXPECT_EQ(controller.identityProviderNativeImage, SSOController::defaultIdentityProviderIcon());
        EXPECT_EQ(controller.identityProviderIcon.peek(),
                  ViewImage(SSOController::defaultIdentityProviderIcon()));
        // The log is not emptied between passes, so a single record from any pass would fail here.
        // A missing application is an ordinary state, not an error.
        EXPECT_EQ(log.records().size(), 0u) << log.joined();
    }
}

TEST_F(DeviceTest, AnInstalledApplicationGivesItsFilesIconAndAResetOfTheSameIconTellsNobody) {
    auto& controller = SSOController::shared();
    NotificationCounter iconChanges(controller.identityProviderIcon);
    // Called directly with the device unchanged, so the same icon is assigned again. Without
    // equality by platform image, each device refresh would redraw the views that show the icon.
    controller.updateDeviceSSOStatus();
    EXPECT_EQ(iconChanges.count(), 0) << "view images of one platform image are equal";

    changeDevice([](auto& device) { device.registeredBundleIdentifier = "com.example.signon"; });
    scheduler.runUntilIdle();
    ASSERT_NE(controller.identityProviderNativeImage, SSOController::defaultIdentityProviderIcon());
    // The name holds the path of the application's bundle, which shows that the identifier was
    // resolved to a file and the icon taken from there.
    EXPECT_EQ(controller.identityProviderNativeImage->name(), "file-icon:/Applications/Example Sign-On.app");
    // The native image and the observable view image must change together.
    EXPECT_EQ(controller.identityProviderIcon.peek().source(), controller.identityProviderNativeImage);
}

TEST_F(DeviceTest, TheDefaultIconIsTheWorkspacesApplicationIconMadeOnce) {
    EXPECT_EQ(SSOController::defaultIdentityProviderIcon(), SSOController::defaultIdentityProviderIcon());
    EXPECT_EQ(SSOController::defaultIdentityProviderIcon()->name(), "com.velmora.application-bundle");
}

// Both names are removed before the controller exists, so its first reads meet the gaps. The later
// device change shows that the placeholder gives way to a real name.
TEST_F(SSOControllerTest, MissingNamesShowNotConfigured) {
    changeDevice([](auto& device) { device.registeredExtensionName.reset(); });
    changeUser("ana", [](auto& status) { status.loginUserName.reset(); });
    auto& controller = showing(userNamed("ana"));
    EXPECT_EQ(controller.identityProviderName.peek(), "Not configured");
    EXPECT_EQ(controller.userLogin.peek(), "Not configured");
    changeDevice([](auto& device) { device.registeredExtensionName = "Example Sign-On"; });
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.identityProviderName.peek(), "Example Sign-On");
}

TEST_F(SSOControllerTest, ThePasswordNoteNamesTheAccountOnlyWhenTheDeviceHasOneAndFollowsItsChanges) {
    auto& controller = SSOController::shared();
    // Read without running the scheduler: the note has its text as soon as the controller exists.
    // The fixture's device has no account name, hence the general wording.
    EXPECT_EQ(controller.passwordNote.peek(),
              "Your computer password is synced with your single sign-on password.");
    changeDevice([](auto& device) { device.accountName = "Example Corp"; });
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.passwordNote.peek(),
              "Your computer password is synced with your Example Corp password.");
    // The name is the manager's text: shown as it is, never read as a format.
    changeDevice([](auto& device) { device.accountName = "100%s %@ Corp"; });
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.passwordNote.peek(),
              "Your computer password is synced with your 100%s %@ Corp password.");
    // Removing the name must bring the general wording back and not leave the last account's name
    // in the note.
    changeDevice([](auto& device) { device.accountName.reset(); });
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.passwordNote.peek(),
              "Your computer password is synced with your single sign-on password.");
}

// A notification is only a signal to ask again. Its content is ignored, so a refresh does not
// depend on what the sender put in, and each side's notification leaves the other side's query
// count alone.
TEST_F(SSOControllerTest, EachNotificationGivesOneRefreshOfItsSideWhateverItCarries) {
    auto& controller = showing(userNamed("ana"));
    auto& center = NotificationCenter::distributedCenter();
    const int users = controller.ssoManager->userStatusQueries();
    const int devices = controller.ssoManager->deviceStatusQueries();

    // The content names ben while ana is shown; the refresh still happens, once.
    center.post({single_sign_on::userRegistrationStatusDidChange, NotificationUserInfo{{"user", "ben"}}});
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), users + 1);
    EXPECT_EQ(controller.ssoManager->deviceStatusQueries(), devices);

    center.post({single_sign_on::userRegistrationStatusDidChange, std::nullopt});
    center.post({single_sign_on::userRegistrationStatusDidChange, NotificationUserInfo{{"junk", 7}}});
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), users + 3) << "two arrivals, two refreshes";

    center.post({single_sign_on::deviceRegistrationStatusDidChange, NotificationUserInfo{{"x", "y"}}});
    center.post({single_sign_on::deviceRegistrationStatusDidChange, std::nullopt});
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.ssoManager->deviceStatusQueries(), devices + 2);
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), users + 3);
}

TEST_F(SSOControllerTest, RegistersForBothNotificationsDeliveredImmediatelyAndLeavesOnRelease) {
    SSOController::shared();
    // Filters by name because other parts of the process may be registered too. The check inside
    // is an EXPECT since the lambda returns a value, and GoogleTest's ASSERT macros need a
    // function returning void.
    const auto ours = [] {
        int count = 0;
        for (const auto& registration : NotificationCenter::distributedCenter().registrations()) {
            if (registration.name == single_sign_on::userRegistrationStatusDidChange ||
                registration.name == single_sign_on::deviceRegistrationStatusDidChange) {
                EXPECT_EQ(registration.behavior, SuspensionBehavior::deliverImmediately);
                ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(ours(), 2);
    SSOController::resetSharedForTesting();
    // Releasing the shared controller must remove both registrations, or a later post would still
    // reach a controller that is gone.
    EXPECT_EQ(ours(), 0);
}

TEST_F(SSOControllerTest, TheRegistrationActionTakesTheCodeOfAFreshStatusNotTheTitleShown) {
    auto& controller = showing(userNamed("ana"));
    ASSERT_EQ(controller.userRegistrationActionTitle.peek(), "Repair");
    // The manager now offers another action; the button still says "Repair".
    auto section = *machine->section<SingleSignOnSection>();
    section.users["ana"].actionButtonAction = 1;
    machine->setSection(section);
    // The scheduler has not run since the change, so the title is stale. Sending code 1 and not
    // the 2 behind "Repair" proves that the status is asked for at the moment of the call.
    controller.startUserRegistrationAction();
    const auto entry = machine->journal().last();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->operation, "startUserSingleSignOnAction");
    EXPECT_EQ(entry->target, "ana (action 1)");
}

TEST_F(SSOControllerTest, AuthenticatingSendsThreeWithoutAskingForAStatus) {
    auto& controller = showing(userNamed("ana"));
    const int asked = controller.ssoManager->userStatusQueries();
    // The code 3 is fixed, unlike the registration action's code, so there is nothing to look up
    // first.
    controller.authenticateUser();
    EXPECT_EQ(controller.ssoManager->userStatusQueries(), asked);
    EXPECT_EQ(machine->journal().last()->target, "ana (action 3)");
}

// The journal records the actions that were started, so an empty one shows that both calls
// returned without sending anything for a null user.
TEST_F(SSOControllerTest, WithoutAUserTheUserActionsDoNothing) {
    auto& controller = SSOController::shared();
    controller.startUserRegistrationAction();
    controller.authenticateUser();
    EXPECT_EQ(machine->journal().size(), 0u);
}

TEST_F(SSOControllerTest, TheDeviceActionTakesTheCodeOfAFreshDeviceStatus) {
    auto& controller = SSOController::shared();
    // Changed after the controller was created and without a scheduler run, so 2 can reach the
    // action only through a fresh query.
    changeDevice([](auto& device) { device.actionButtonAction = 2; });
    controller.startDeviceAction();
    EXPECT_EQ(machine->journal().last()->operation, "startDeviceSingleSignOnAction");
    EXPECT_EQ(machine->journal().last()->target, "device (action 2)");
}

} // namespace
} // namespace pane::testing
