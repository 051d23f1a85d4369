// The mobile home sheet over a stand-in of the user detail sheet: the volume
// picker, Cancel, "Create…" and its confirmation, the authentication, the space
// check and the request written a moment after both sheets close.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "login/LoginController.h"
#include "network/MobileHomeView.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform/AccountAdministration.h"
#include "platform/MountedVolumes.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/sections/InterApplicationEventsSection.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;
using pane::testing::MachineBuilder;
using pane::testing::resetProcessStateForTesting;
using pane::testing::TemporaryFolder;
using Location = MobileSettings::VolumeLocation;
using VolumeRef = std::shared_ptr<AccountsController::Volume>;

namespace {

namespace fs = std::filesystem;
constexpr const char* gorvex = "com.velmora.Gorvex";
// The apostrophe is the curly one. The alert's title is compared for equality, so a straight one
// would fail the test.
constexpr const char* notEnoughSpace = "There isn’t enough free space to create the home folder.";

// The user detail sheet as far as the mobile account row goes.
class DetailStandIn final : public View {
public:
    // One flag is bound twice, to the sheet and to the view inside it, so whichever side clears it
    // closes the same sheet.
    State<bool> showMobileHomeView{false};
    Element body() override {
        return Form({Section({Button(Verbatim("Create…"),
                                     [this] {
                                         // Preparation comes before the flag goes up, so the
                                         // sheet's first render already finds a prepared
                                         // controller.
                                         AccountsController::shared().prepareForShowingMobileAccount();
                                         showMobileHomeView = true;
                                     })
                                  .identifier("mobile-account-create")})})
            .sheet(bind(showMobileHomeView), [this] {
                return Child<MobileHomeView>(
                    [this] { return std::make_shared<MobileHomeView>(bind(showMobileHomeView)); });
            });
    }
};

// The pane's window: the detail sheet is open while an account is selected.
class RootStandIn final : public View {
public:
    Element body() override {
        auto& controller = AccountsController::shared();
        // The binding stores nothing of its own: the sheet counts as open exactly while an account
        // is selected. Tests therefore open it by setting selectedAccount, and a close shows up as
        // selectedAccount turning null.
        Binding<bool> open([&controller] { return controller.selectedAccount.get() != nullptr; },
                           [&controller](bool shown) {
                               // A write of true is ignored, because it does not say which account
                               // to select.
                               if (!shown)
                                   controller.selectedAccount = nullptr;
                           });
        return Form({Section({Verbatim("Users")})}).sheet(open, [] {
            return Child<DetailStandIn>([] { return std::make_shared<DetailStandIn>(); });
        });
    }
};

// The 10'000 free bytes exceed the 4'000 of the home template set in SetUp, so the space check
// passes unless a test lowers them.
VolumesSection::Volume volume(std::string path, std::string name, std::int64_t unit) {
    VolumesSection::Volume made;
    made.mountPath = std::move(path);
    made.name = std::move(name);
    made.local = true;
    made.kind = "zelfs";
    made.freeBytes = 10'000;
    made.bsdUnit = unit;
    return made;
}

// Builds a candidate without mounting it, so a test can combine values that mounted disks would
// not give it, such as marked internal but on another unit than the startup disk. The placeholders
// made here have no unit.
VolumeRef made(std::string id, std::string name, bool internal, std::optional<std::int64_t> unit = {},
               bool placeholder = false) {
    auto v = std::make_shared<AccountsController::Volume>(std::move(id));
    v->name = std::move(name);
    v->isInternal = internal;
    v->bsdUnit = unit;
    v->isPlaceHolder = placeholder;
    return v;
}

// Holds one machine in a temporary folder, the window over it and the scheduler that runs the
// delayed work. The helpers look elements up anew on each call, so no test keeps a result across a
// render.
class MobileHomeSheet : public ::testing::Test {
protected:
    // The old process state goes first and the machine is installed before the host is made,
    // because the root view's body reaches for the shared controller.
    void SetUp() override {
        resetProcessStateForTesting();
        MachineBuilder builder(folder.path());
        VolumesSection volumes;
        volumes.mounted = {volume("/", "System Disk", 1), volume("/Volumes/Data Disk", "Data Disk", 2)};
        // The logged-in user, zoe, is not an administrator. The tests therefore authenticate as
        // ana, while the request is still stored under zoe.
        builder.admin("ana", "Ana Admin", 501)
            .user("zoe", "Zoe Net", 502)
            .loggedIn("zoe")
            .sessions({502})
            .disk({.homeTemplateBytes = 4'000})
            .volumes(volumes);
        machine = builder.build();
        AccountAdministration::setMachine(machine);
        host = std::make_unique<ViewHost>(std::make_shared<RootStandIn>());
        ui = std::make_unique<TestDriver>(*host, scheduler);
        prompt = std::make_unique<CredentialPrompt>(host->window());
        // Scheduled work runs first and the UI settles after it, so the tests start from a window
        // that shows its results.
        scheduler.runUntilIdle();
        ui->settle();
    }
    // The prompt and the driver go before the host they were built on. The scheduler then runs
    // what is still queued while the machine is installed, and the machine is taken away last.
    void TearDown() override {
        // A test that ends with the sheet open leaves the controller registered for mounts. The
        // registrations go by its address, before the reset below.
        NotificationCenter::workspaceCenter().removeObserver(&controller());
        prompt.reset();
        ui.reset();
        host.reset();
        scheduler.runUntilIdle();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    AccountsController& controller() { return AccountsController::shared(); }

    // The detail sheet of the logged-in user, then its "Create…".
    void open() {
        // Selecting the account is what opens the detail sheet, through the root's binding. The
        // settle after it has to come before the button can be found.
        controller().selectedAccount = controller().me.peek();
        ui->settle();
        // A failed ASSERT leaves only this helper, not the calling test, so further failures may
        // follow from the first.
        ASSERT_TRUE(ui->tap(ui->sheet().identified("mobile-account-create"))) << ui->outline();
        ui->settle();
        ASSERT_TRUE(mobileSheetShown()) << ui->outline();
    }
    // The lookup throws when nothing matches, and that one exception is turned into false. Any
    // other exception still ends the test.
    bool mobileSheetShown() {
        try {
            ui->screen().identified("mobile-home");
            return true;
        } catch (const NotFound&) {
            return false;
        }
    }
    Found picker() { return ui->sheet().identified("mobile-home-volume"); }
    Found create() { return ui->sheet().identified("mobile-home-create"); }
    // Replaces what the controller loaded, list first and then selection. A null selection is
    // allowed and stands for nothing chosen.
    void showVolumes(std::vector<VolumeRef> list, VolumeRef selected) {
        controller().mobileHomeCandidateVolumes = std::move(list);
        controller().selectedMobileHomeVolume = std::move(selected);
        ui->settle();
    }
    // Counts registrations, not observers: the controller appears once for each notification it
    // has registered for, which is why an open sheet gives 2.
    int mountRegistrations() {
        int count = 0;
        for (const auto& r : NotificationCenter::workspaceCenter().registrations())
            count += r.observer == &controller();
        return count;
    }
    // The existence check comes first because && then skips reading and parsing a file that is not
    // there. A file without the request's key counts as not written.
    bool requestWritten() {
        return fs::exists(folder.path() / "Library/Preferences/com.velmora.vestrane.plist") &&
               nlohmann::json::parse(
                   pane::testing::readFile(folder.path() / "Library/Preferences/com.velmora.vestrane.plist"))
                   .contains("mobileAccountActions");
    }
    // A machine without this section has recorded no event, so the count is 0.
    std::size_t sentEvents() {
        const auto section = machine->section<InterApplicationEventsSection>();
        return section ? section->sent.size() : 0;
    }
    // Walks from the button through the alert to the prompt and submits it. The final runUntilIdle
    // leaves the clock where it is: the success test relies on the request still being unwritten
    // when this returns.
    void confirmAndAuthenticate() {
        ASSERT_TRUE(ui->tap(create()));
        ASSERT_TRUE(ui->pressAlertButton("Create")) << ui->outline();
        ASSERT_TRUE(ui->screen().has(Role::secureField, "Password")) << ui->outline();
        ui->type("Name", "ana");
        ui->type("Password", MachineBuilder::passwordFor("ana"));
        ui->pressKey("return");
        scheduler.runUntilIdle();
        ui->settle();
    }

    // Declared before the host, the driver and the prompt, so it is destroyed after them.
    TestScheduler scheduler;
    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<ViewHost> host;
    std::unique_ptr<TestDriver> ui;
    std::unique_ptr<CredentialPrompt> prompt;
};

TEST_F(MobileHomeSheet, ThePickerListsTheControllersVolumesWithTheBootVolumeChosen) {
    open();
    EXPECT_EQ(picker().title(), "Home folder on");
    EXPECT_EQ(picker().options(), (std::vector<std::string>{"System Disk (Startup disk)", "Data Disk"}));
    EXPECT_EQ(picker().selectedOption(), "System Disk (Startup disk)");
    EXPECT_TRUE(picker().enabled());
    EXPECT_TRUE(create().enabled());
    EXPECT_EQ(create().placement(), ToolbarPlacement::confirmationAction);
    ASSERT_TRUE(ui->choose(picker(), "Data Disk"));
    // The choice lands in the controller as the volume's mount path, not as the title shown in the
    // picker.
    EXPECT_EQ(controller().selectedMobileHomeVolume.peek()->id, "/Volumes/Data Disk");
}

// Whether a volume can be chosen follows from its internal mark and the location. With
// externalVolumes even the selected startup disk is disabled, and Stick alone stays enabled. A
// placeholder is disabled under all three.
TEST_F(MobileHomeSheet, OptionsAreDisabledByTheLocationAndAsPlaceholders) {
    open();
    const auto boot = made("/", "System Disk", true, 1);
    const auto data = made("/Volumes/Data Disk", "Data Disk", true, 2);
    const auto external = made("/Volumes/Stick", "Stick", false, 3);
    // A placeholder carries its text as the id and has an empty name, yet the picker shows the
    // text. Its internal mark does not make it selectable.
    const auto placeholder = made("No external volumes are connected.", "", true, std::nullopt, true);
    struct Case {
        Location location;
        std::vector<bool> enabled; // boot, data, external, placeholder
    };
    for (const auto& test : std::vector<Case>{{Location::anyVolume, {true, true, true, false}},
                                              {Location::internalVolumes, {true, true, false, false}},
                                              {Location::externalVolumes, {false, false, true, false}}}) {
        // The location is a plain field: the sheet reads it when the list makes it render again.
        controller().mobileSettings.homeVolumeLocation = test.location;
        // Emptying the list first makes the next call a real change. The cases share the same
        // volumes, so setting them again directly might not bring a render with the new location.
        showVolumes({}, nullptr);
        showVolumes({boot, data, external, placeholder}, boot);
        ui->settle();
        // These names carry no startup suffix, unlike the ones in the list the controller loads
        // itself.
        EXPECT_EQ(picker().options(), (std::vector<std::string>{"System Disk", "Data Disk", "Stick",
                                                                "No external volumes are connected."}));
        std::vector<bool> enabled;
        for (const auto& title : picker().options())
            enabled.push_back(picker().optionEnabled(title));
        EXPECT_EQ(enabled, test.enabled) << static_cast<int>(test.location);
    }
}

// Being selected is not enough to enable the button: a placeholder can be the current selection
// and still nothing can be created on it.
TEST_F(MobileHomeSheet, APlaceholderOrNoSelectionKeepsCreateDisabled) {
    open();
    const auto placeholder = made("No suitable volumes were found.", "", true, std::nullopt, true);
    showVolumes({placeholder}, placeholder);
    EXPECT_EQ(picker().selectedOption(), "No suitable volumes were found.");
    EXPECT_FALSE(create().enabled());
    // A tap on a disabled button returns false and has no effect.
    EXPECT_FALSE(ui->tap(create()));

    showVolumes({}, nullptr);
    EXPECT_TRUE(picker().options().empty());
    EXPECT_FALSE(create().enabled());
    EXPECT_FALSE(ui->alertShown());
}

TEST_F(MobileHomeSheet, AForcedLocationDisablesThePickerOnTheVolumeChosenForIt) {
    // Both values are forced before open(), which is where the controller prepares the sheet. The
    // second is matched with the volume's name, "Data Disk", and not with its mount path.
    preferences::setForcedValue("cachedaccounts.create.location", "path", gorvex);
    preferences::setForcedValue("cachedaccounts.create.location.path", "Data Disk", gorvex);
    open();
    EXPECT_FALSE(picker().enabled());
    EXPECT_EQ(picker().selectedOption(), "Data Disk");
    // A locked picker does not lock the button: a real volume is selected, so the account can
    // still be created.
    EXPECT_TRUE(create().enabled());
}

// The wording depends on whether the volume's unit equals bootVolumeBSDUnit, not on its internal
// mark. Unit 2 against boot unit 1 gives the external text, unit 1 gives the plain one. Encryption
// changes title and message independently of that.
TEST_F(MobileHomeSheet, TheConfirmationTextsFollowTheStartupDiskAndTheEncryption) {
    open();
    const std::string internalPlain =
        "Click Create to log out and create a local home folder. Then you can log in to "
        "your computer even when it’s off the network.";
    const std::string internalEncrypted =
        "Click Create to log out and create an encrypted local home folder. Then you "
        "can log in to your computer even when it’s off the network.";
    const std::string externalPlain = "Click Create to log out and create a local home folder on the "
                                      "external hard disk. Then you can use the "
                                      "external hard disk to log in to any computer that’s off the network. "
                                      "You may be required to enter an "
                                      "administrator name and password.";
    const std::string externalEncrypted = "Click Create to log out and create an encrypted local home folder "
                                          "on the external hard disk. Then you can "
                                          "use the external hard disk to log in to any computer that’s off "
                                          "the network. You may be required to enter "
                                          "an administrator name and password.";
    struct Case {
        VolumeRef selected;
        bool encrypted;
        std::string title;
        std::string message;
    };
    const std::vector<Case> cases{
        {made("/", "System Disk", true, 1), false, "Create a mobile account.", internalPlain},
        {made("/", "System Disk", true, 1), true, "Create a mobile account with Ossiter encryption.",
         internalEncrypted},
        // Marked internal, but on another disk than the startup volume.
        {made("/Volumes/Data Disk", "Data Disk", true, 2), false,
         "Create a mobile account on an external hard disk.", externalPlain},
        {made("/Volumes/Data Disk", "Data Disk", true, 2), true,
         "Create a mobile account with Ossiter encryption on an external hard disk.", externalEncrypted},
        // Marked external, but on the startup disk.
        {made("/Volumes/Part", "Part", false, 1), false, "Create a mobile account.", internalPlain},
    };
    for (const auto& test : cases) {
        // The boot unit is fixed at 1 so that the units given in the cases decide the outcome,
        // whatever the controller had read.
        controller().mobileSettings.bootVolumeBSDUnit = 1;
        controller().mobileSettings.useOssiter = test.encrypted;
        showVolumes({test.selected}, test.selected);
        ASSERT_TRUE(ui->tap(create()));
        ASSERT_TRUE(ui->alertShown()) << ui->outline();
        EXPECT_EQ(ui->alert().title(), test.title);
        EXPECT_EQ(ui->alert().message(), test.message);
        EXPECT_EQ(ui->alert().buttons(), (std::vector<std::string>{"Create", "Cancel"}));
        // The alert has to go, with the sheet still open, before the next case can tap the button
        // again.
        ASSERT_TRUE(ui->pressAlertButton("Cancel"));
        EXPECT_TRUE(mobileSheetShown()) << "the sheet stays open";
    }
}

TEST_F(MobileHomeSheet, TheConfirmationShowsThePanesMobileHomePicture) {
    open();
    ASSERT_TRUE(ui->tap(create()));
    // The search is limited to the alert, so a picture elsewhere in the window cannot satisfy it.
    const auto icon = Scope({ui->alert().ref()}).identified("alert-icon");
    ASSERT_TRUE(icon.node().image);
    EXPECT_EQ(icon.node().image->name, "MobileHome");
    ASSERT_TRUE(icon.node().image->data);
    // A PNG file starts with one non-ASCII byte followed by the letters PNG, so the P is at index
    // 1.
    EXPECT_EQ(icon.node().image->data->at(1), 'P') << "a PNG picture";
}

TEST_F(MobileHomeSheet, EscapeCancelsAndALaterMountReloadsNothing) {
    open();
    EXPECT_EQ(mountRegistrations(), 2);
    // Escape closes the innermost sheet only, and closing it also drops both mount registrations.
    ASSERT_TRUE(ui->pressKey("escape"));
    EXPECT_FALSE(mobileSheetShown());
    EXPECT_TRUE(ui->sheetShown()) << "the detail sheet stays";
    EXPECT_EQ(mountRegistrations(), 0);
    mounted_volumes::mount(volume("/Volumes/Backup", "Backup", 4));
    scheduler.runUntilIdle();
    // Three volumes are mounted by now, but the candidates are still the two from SetUp, since
    // nobody was listening.
    EXPECT_EQ(controller().mobileHomeCandidateVolumes.peek().size(), 2u);
}

TEST_F(MobileHomeSheet, CreateStopsFollowingMountsEvenWhenTheConfirmationIsCancelled) {
    open();
    // The tap itself ends the registrations. Cancelling the alert does not bring them back, so the
    // list stays as it was while the user decides.
    ASSERT_TRUE(ui->tap(create()));
    ASSERT_TRUE(ui->pressAlertButton("Cancel"));
    EXPECT_TRUE(mobileSheetShown());
    EXPECT_EQ(mountRegistrations(), 0);
    mounted_volumes::mount(volume("/Volumes/Backup", "Backup", 4));
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(picker().options().size(), 2u);
}

TEST_F(MobileHomeSheet, ACancelledPromptLeavesTheSheetOpenAndWritesNothing) {
    open();
    ASSERT_TRUE(ui->tap(create()));
    ASSERT_TRUE(ui->pressAlertButton("Create"));
    ASSERT_TRUE(ui->screen().has(Role::secureField, "Password")) << ui->outline();
    ui->tap("Cancel");
    // One second is well past the fifth of a second a request waits, so a write that was wrongly
    // scheduled would show up here.
    scheduler.advance(1);
    ui->settle();
    EXPECT_TRUE(mobileSheetShown()) << ui->outline();
    EXPECT_FALSE(requestWritten());
    EXPECT_EQ(sentEvents(), 0u);
}

TEST_F(MobileHomeSheet, TooLittleSpaceShowsTheAlertAndWritesNothing) {
    // Index 0 is the startup disk, which is chosen by default. 3'999 bytes is one less than the
    // template's 4'000, the closest amount that must be refused.
    machine->updateSection<VolumesSection>([](VolumesSection& s) { s.mounted[0].freeBytes = 3'999; });
    open();
    confirmAndAuthenticate();
    ASSERT_TRUE(ui->alertShown()) << ui->outline();
    EXPECT_EQ(ui->alert().title(), notEnoughSpace);
    ASSERT_TRUE(ui->pressAlertButton("OK"));
    EXPECT_TRUE(mobileSheetShown());
    EXPECT_EQ(picker().selectedOption(), "System Disk (Startup disk)");
    // The absence of a request means something only once the write delay has passed.
    scheduler.advance(1);
    EXPECT_FALSE(requestWritten());
    EXPECT_EQ(sentEvents(), 0u);
}

TEST_F(MobileHomeSheet, SuccessClosesBothSheetsAtOnceAndWritesAfterAFifthOfASecond) {
    open();
    ASSERT_TRUE(ui->choose(picker(), "Data Disk"));
    confirmAndAuthenticate();
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    EXPECT_EQ(controller().selectedAccount.peek(), nullptr);
    // The two steps stand on either side of the limit: nothing is written at 0.19 seconds, and the
    // request is there at 0.20.
    scheduler.advance(0.19);
    EXPECT_FALSE(requestWritten());
    scheduler.advance(0.01);
    ASSERT_TRUE(requestWritten());
    const auto stored = nlohmann::json::parse(
        pane::testing::readFile(folder.path() / "Library/Preferences/com.velmora.vestrane.plist"));
    // The entry is stored under the logged-in user although ana authenticated, and it names the
    // volume by its name.
    EXPECT_EQ(stored["mobileAccountActions"]["zoe"],
              (nlohmann::json{{"create", true}, {"homeVolName", "Data Disk"}, {"useOssiter", false}}));
    EXPECT_EQ(stored["GorvexLaunchOnUserLogout"]["zoe"], true);
    EXPECT_EQ(sentEvents(), 1u);
}

} // namespace
