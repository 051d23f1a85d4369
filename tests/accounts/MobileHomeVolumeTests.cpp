/*
 * Checks how the controller lists, selects and measures the volumes that can hold a mobile
 * account's home, and how it records the request to create that home. Each test starts from a
 * machine whose VolumesSection describes the mounted volumes, and open() loads the accounts and
 * prepares the volume list. Tests then change the machine, the forced preferences or the
 * selection, and run the scheduler wherever the controller reloads through queued work. Preparing
 * also registers the shared controller with the workspace notification center, so that
 * registration has to be removed before the next test.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/ControllerFixture.h"
#include "platform/MountedVolumes.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceFiles.h"
#include "platform/Preferences.h"
#include "platform/SystemControl.h"
#include "platform/WindowServer.h"
#include "platform/sections/InterApplicationEventsSection.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;
using Volume = VolumesSection::Volume;
using Location = MobileSettings::VolumeLocation;

constexpr const char* gorvex = "com.velmora.Gorvex";
// This path is seen from the machine's root: the icon test creates the bundle under folder /
// "System/Library/Extensions", and the icon is found there.
constexpr const char* iconBundle = "/System/Library/Extensions/Storage.kext";

// Returns a volume that passes the candidate filter as it is: local, of an accepted kind, with
// 10'000 bytes free. change runs last, so it can override any of these. The default is an empty
// std::function, which would throw if called, hence the check.
Volume volume(std::string path, std::string name, const std::function<void(Volume&)>& change = {}) {
    Volume made;
    made.mountPath = std::move(path);
    made.name = std::move(name);
    made.local = true;
    made.kind = "zelfs";
    made.freeBytes = 10'000;
    if (change)
        change(made);
    return made;
}

Volume bootVolume(const std::function<void(Volume&)>& change = {}) {
    return volume("/", "System Disk", [&](Volume& v) {
        // Unit 1 is set before the caller's change, so a test can still replace or clear it.
        v.bsdUnit = 1;
        if (change)
            change(v);
    });
}

// Offers a boot disk (unit 1) and a second disk (unit 2), each with 10'000 bytes free against a
// home template of 4'000, so both have room until a test lowers the free size.
class MobileHomeVolumes : public ControllerFixture {
protected:
    void build(MachineBuilder& builder) override {
        VolumesSection volumes;
        // mounted() is virtual, so a derived fixture can swap the volumes and keep the users, the
        // session and the template size.
        volumes.mounted = mounted();
        volumes.bundles["com.velmora.storage"] = iconBundle;
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam", 502)
            .loggedIn("zoe")
            .sessions({501})
            .disk({.homeTemplateBytes = 4'000})
            .volumes(volumes);
    }
    virtual std::vector<Volume> mounted() const {
        return {bootVolume(), volume("/Volumes/Data Disk", "Data Disk", [](Volume& v) { v.bsdUnit = 2; })};
    }
    void TearDown() override {
        // The workspace center is shared between tests, so the controller is taken off it before
        // the base class tears the rest down. Otherwise a mount in a later test could still reach
        // this registration.
        NotificationCenter::workspaceCenter().removeObserver(&AccountsController::shared());
        ControllerFixture::TearDown();
    }
    // The accounts are loaded before the volumes are prepared, and the scheduler then runs dry,
    // because the list is filled by queued work. Without that last step a test could read a list
    // that is not there yet.
    AccountsController& open() {
        auto& c = load();
        c.prepareForShowingMobileAccount();
        scheduler.runUntilIdle();
        return c;
    }
    static std::vector<std::string> ids(const AccountsController& c) {
        std::vector<std::string> out;
        for (const auto& v : c.mobileHomeCandidateVolumes.peek())
            out.push_back(v->id);
        return out;
    }
    static std::vector<std::string> volumeNames(const AccountsController& c) {
        std::vector<std::string> out;
        for (const auto& v : c.mobileHomeCandidateVolumes.peek())
            out.push_back(v->name);
        return out;
    }
    static std::string selected(const AccountsController& c) {
        const auto v = c.selectedMobileHomeVolume.peek();
        // A missing selection becomes "none", so a test can compare it without dereferencing null.
        return v ? v->id : "none";
    }
    // Changes the machine only. The space check sees the new values at once, but the candidate
    // list stays as it was until the controller prepares or loads it again.
    void changeVolumes(const std::function<void(VolumesSection&)>& change) {
        machine->updateSection<VolumesSection>(change);
    }
    // Assigns the listed object itself, not a new one with the same path. An ID that is not listed
    // leaves the selection as it was.
    void select(AccountsController& c, const std::string& id) {
        for (const auto& v : c.mobileHomeCandidateVolumes.peek())
            if (v->id == id)
                c.selectedMobileHomeVolume = v;
    }
    nlohmann::json loginWindowFile() const {
        // The file is read as JSON despite its extension. The last argument turns exceptions off,
        // so malformed content gives a discarded value and the comparison fails instead of the
        // parser throwing.
        return nlohmann::json::parse(readFile(folder / "Library/Preferences/com.velmora.vestrane.plist"),
                                     nullptr, false);
    }
};

// Apart from the boot disk and the plain Data Disk, each volume departs from the defaults in one
// respect, so a wrong entry in the list points to one rule. VM differs by its mount path alone.
// The order is neither alphabetical nor boot first.
class EveryKindOfVolume : public MobileHomeVolumes {
protected:
    std::vector<Volume> mounted() const override {
        return {
            volume("/Volumes/External", "External", [](Volume& v) { v.internal = false; }),
            volume("/Volumes/Data Disk", "Data Disk"),
            bootVolume(),
            volume("/Volumes/Network", "Network", [](Volume& v) { v.network = true; }),
            volume("/Volumes/Read Only", "Read Only", [](Volume& v) { v.writable = false; }),
            volume("/Volumes/Other Kind", "Other Kind", [](Volume& v) { v.kind = "fat32"; }),
            volume("/Volumes/No Kind", "No Kind", [](Volume& v) { v.kind.reset(); }),
            volume("/Volumes/Virtual", "Virtual", [](Volume& v) { v.deviceProtocol = "virtual interface"; }),
            volume("/private/var/vm", "VM"),
            volume("/Volumes/Hidden", "Hidden", [](Volume& v) { v.hidden = true; }),
            volume("/Volumes/Not Local", "Not Local", [](Volume& v) { v.local = false; }),
            volume("/Volumes/No Locality", "No Locality", [](Volume& v) { v.local.reset(); }),
            volume("/Volumes/Unreadable", "Unreadable",
                   [](Volume& v) { v.localityError = "The disk is busy."; }),
            volume("/Volumes/Removable", "Removable", [](Volume& v) { v.removable = true; }),
            volume("/Volumes/Fixed", "Fixed", [](Volume& v) { v.removable = false; }),
            volume("/Volumes/No Disk", "No Disk", [](Volume& v) { v.hasDisk = false; }),
            volume("/Volumes/Alpha", "Alpha", [](Volume& v) { v.kind = "ORBFS"; }),
        };
    }
};

TEST_F(EveryKindOfVolume, OnlyWritableLocalInternalVolumesOfTheTwoKindsAreListedBootFirst) {
    auto& c = open();
    // Fixed stays and Removable goes, while Data Disk, which leaves removable unset, stays too.
    // Alpha shows that the kind "ORBFS" is accepted as well as "zelfs". An unknown kind or
    // locality counts against a volume.
    EXPECT_EQ(ids(c),
              (std::vector<std::string>{"/", "/Volumes/Alpha", "/Volumes/Data Disk", "/Volumes/Fixed"}));
    EXPECT_EQ(volumeNames(c),
              (std::vector<std::string>{"System Disk (Startup disk)", "Alpha", "Data Disk", "Fixed"}));
    EXPECT_EQ(selected(c), "/");
    EXPECT_TRUE(c.mobileHomeCandidateVolumes.peek()[0]->isBoot);
    EXPECT_EQ(c.mobileSettings.bootVolumeBSDUnit, 1);
    // The unreadable volume is logged and passed over without ending the listing: Fixed and Alpha
    // come after it in the machine and are still found.
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not determine volume locality: The disk is busy."));
}

TEST_F(MobileHomeVolumes, AReadOnlyBootVolumeStaysOnlyWhileTheSystemVolumeIsReadOnly) {
    changeVolumes([](VolumesSection& s) {
        // Replaces the whole list, so Data Disk is gone as well and the result depends on the boot
        // volume alone.
        s.mounted = {bootVolume([](Volume& v) { v.writable = false; })};
        s.systemControls["vfs.generic.zelfs.rosp"] = 0;
    });
    auto& c = open();
    EXPECT_TRUE(ids(c).empty());
    EXPECT_EQ(selected(c), "none");

    changeVolumes([](VolumesSection& s) { s.systemControls["vfs.generic.zelfs.rosp"] = 1; });
    // The changed system control takes effect only when the volumes are prepared again. With the
    // value 1 the same read-only boot volume is kept.
    c.prepareForShowingMobileAccount();
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(c), std::vector<std::string>{"/"});
    EXPECT_TRUE(log.contains(LogLevel::info, "Forcing writable for ROSP boot volume."));
}

// The volume's ID must hold a real space: an escaped form such as "Data%20Disk" would match no
// mount point when the free size is looked up.
TEST_F(MobileHomeVolumes, AMountPointWithSpacesKeepsItsPlainPathForTheSpaceCheck) {
    auto& c = open();
    select(c, "/Volumes/Data Disk");
    EXPECT_EQ(selected(c), "/Volumes/Data Disk");
    EXPECT_TRUE(c.haveEnoughSpaceForMobileHome());
    // Index 1 is Data Disk. The boot disk keeps its 10'000 bytes, so a refusal at 3'999 against
    // 4'000 shows that the selected volume is the one measured.
    changeVolumes([](VolumesSection& s) { s.mounted[1].freeBytes = 3'999; });
    EXPECT_FALSE(c.haveEnoughSpaceForMobileHome());
}

TEST_F(MobileHomeVolumes, TheSpaceCheckTakesAFreeSizeEqualToTheTemplateAndRefusesWhatItCannotRead) {
    auto& c = open();
    struct Case {
        std::optional<std::int64_t> freeBytes;
        bool enough;
    };
    // 4'000 free bytes for a 4'000-byte template is enough, one byte less is not, and an unknown
    // size is refused, not taken as enough.
    for (const auto& test : std::vector<Case>{{4'000, true}, {3'999, false}, {std::nullopt, false}}) {
        // Index 0 is the boot volume, which is selected on opening. The volumes are not loaded
        // again between cases, so the check has to read the free size on each call.
        changeVolumes([&](VolumesSection& s) { s.mounted[0].freeBytes = test.freeBytes; });
        EXPECT_EQ(c.haveEnoughSpaceForMobileHome(), test.enough) << test.freeBytes.value_or(-1);
    }
    c.selectedMobileHomeVolume = nullptr;
    EXPECT_FALSE(c.haveEnoughSpaceForMobileHome());
    EXPECT_TRUE(
        log.contains(LogLevel::debug, "Selected mobile home volume is nil. This is a programming error."));
}

// When both unit numbers are known, comparing them outranks the volume's own isInternal flag; the
// flag decides only when one of them is missing.
TEST_F(MobileHomeVolumes, InternalMeansOnTheBootDiskWhenBothUnitsAreKnown) {
    auto& c = open();
    const auto make = [](bool internal, std::optional<std::int64_t> unit) {
        auto v = std::make_shared<AccountsController::Volume>("/Volumes/Some");
        v->isInternal = internal;
        v->bsdUnit = unit;
        return v;
    };
    struct Case {
        std::shared_ptr<AccountsController::Volume> volume;
        std::optional<std::int64_t> bootUnit;
        bool internal;
    };
    // In the second case the flag says external, but unit 1 equals boot unit 1, so the volume
    // counts as internal. In the third the flag says internal, but unit 2 differs from 1, so it
    // does not. No selection at all counts as internal.
    const std::vector<Case> cases{
        {nullptr, 1, true},
        {make(false, 1), 1, true},           // on the boot disk
        {make(true, 2), 1, false},           // another disk
        {make(true, std::nullopt), 1, true}, // a unit missing: the device decides
        {make(false, std::nullopt), 1, false},
        {make(true, 2), std::nullopt, true},
    };
    for (const auto& test : cases) {
        c.selectedMobileHomeVolume = test.volume;
        c.mobileSettings.bootVolumeBSDUnit = test.bootUnit;
        EXPECT_EQ(c.isSelectedVolumeInternal(), test.internal);
    }
}

TEST_F(MobileHomeVolumes, ExternalWithNoSelectionShowsThePlaceholder) {
    // Forced before open(), because opening is when the location setting is taken up.
    preferences::setForcedValue("cachedaccounts.create.location", "userPicksExternalVolume", gorvex);
    auto& c = open();
    EXPECT_EQ(c.mobileSettings.homeVolumeLocation, Location::externalVolumes);
    // Neither mounted disk is external, so a placeholder follows them and is selected. Its ID is
    // the same text as its name, which is why the message appears among the paths.
    EXPECT_EQ(ids(c),
              (std::vector<std::string>{"/", "/Volumes/Data Disk", "No external volumes are connected."}));
    const auto chosen = c.selectedMobileHomeVolume.peek();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isPlaceHolder);
    EXPECT_EQ(chosen->name, "No external volumes are connected.");
    EXPECT_FALSE(c.haveEnoughSpaceForMobileHome());
}

TEST_F(MobileHomeVolumes, AMountWhileOpenReloadsAndTheBootVolumeIsChosenAgain) {
    auto& c = open();
    select(c, "/Volumes/Data Disk");
    // The mount is noticed through a notification and the reload is queued, so the scheduler must
    // run before the list is read.
    mounted_volumes::mount(volume("/Volumes/Backup", "Backup"));
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(c), (std::vector<std::string>{"/", "/Volumes/Backup", "/Volumes/Data Disk"}));
    // Data Disk is still listed, but the reload does not keep the earlier choice.
    EXPECT_EQ(selected(c), "/");

    mounted_volumes::unmount("/Volumes/Backup");
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(c), (std::vector<std::string>{"/", "/Volumes/Data Disk"}));
}

TEST_F(MobileHomeVolumes, PreparingAgainRegistersForMountsOnce) {
    auto& c = open();
    c.prepareForShowingMobileAccount();
    scheduler.runUntilIdle();
    int registrations = 0;
    // Adds one for each registration that belongs to this controller, since the center may hold
    // observers of others. Preparing twice must leave two, no more than a single opening needs.
    for (const auto& r : NotificationCenter::workspaceCenter().registrations())
        registrations += r.observer == &c;
    EXPECT_EQ(registrations, 2);
}

TEST_F(MobileHomeVolumes, AForcedVolumeNameChoosesByShownNameAndIgnoresMounts) {
    struct Case {
        std::string location;
        std::optional<std::string> path;
        std::string selected;
    };
    const std::vector<Case> cases{
        {"startup", std::nullopt, "/"},
        {"path", "Data Disk", "/Volumes/Data Disk"},
        {"path", "System Disk", "/"}, // the shown name has the suffix: the first opening's choice stays
    };
    // Three openings happen within one test, while TearDown() runs only once at its end, so each
    // pass unmounts its extra volume, removes the observer and resets by itself.
    for (const auto& test : cases) {
        preferences::setForcedValue("cachedaccounts.create.location", test.location, gorvex);
        // An empty path is also written, which keeps a path forced by one case from reaching the
        // next.
        preferences::setForcedValue("cachedaccounts.create.location.path", test.path, gorvex);
        auto& c = open();
        EXPECT_TRUE(c.mobileSettings.homeVolumeNameIsForced);
        EXPECT_EQ(selected(c), test.selected) << test.location << " " << test.path.value_or("");
        mounted_volumes::mount(volume("/Volumes/Late", "Late"));
        scheduler.runUntilIdle();
        // A reload would have made it three volumes with Late, so two shows that the mount was
        // ignored.
        EXPECT_EQ(ids(c).size(), 2u) << "no reload while the name is forced";
        mounted_volumes::unmount("/Volumes/Late");
        NotificationCenter::workspaceCenter().removeObserver(&c);
        reset();
        scheduler.runUntilIdle();
    }
}

TEST_F(MobileHomeVolumes, WithoutADiskMountSessionTheListAndSelectionStay) {
    auto& c = open();
    select(c, "/Volumes/Data Disk");
    changeVolumes([](VolumesSection& s) { s.sessionFails = true; });
    // Called directly, without preparing again. When no session can be created the load gives up
    // before touching anything, so the old list and the choice of Data Disk remain.
    c.loadMobileHomeCandidateVolumes();
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(c), (std::vector<std::string>{"/", "/Volumes/Data Disk"}));
    EXPECT_EQ(selected(c), "/Volumes/Data Disk");
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not create tollmarsh session."));
}

TEST_F(MobileHomeVolumes, IconsComeFromTheMediaBundleOrAreTheQuestionMark) {
    // Only the eight-byte PNG signature, since the test compares file names and not pictures.
    const std::string png = "\x89PNG\r\n\x1a\n";
    fs::create_directories(folder / "System/Library/Extensions/Storage.kext/Contents/Resources");
    writeFile(folder / "System/Library/Extensions/Storage.kext/Contents/Resources/Internal.png", png);
    fs::create_directories(folder / "System/Library/Icons");
    writeFile(folder / "System/Library/Icons/GenericQuestionMark.png", png);
    changeVolumes([](VolumesSection& s) {
        // Only Data Disk names a media icon. Its bundle identifier leads through the bundles map
        // to Storage.kext, and the file is taken from Contents/Resources there. The boot volume
        // names none and falls back to the question mark.
        s.mounted[1].mediaIcon = VolumesSection::MediaIcon{"com.velmora.storage", "Internal.png"};
    });
    auto& c = open();
    const auto& listed = c.mobileHomeCandidateVolumes.peek();
    // Stops the test before the entries are indexed if the list is too short.
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_TRUE(listed[0]->icon && listed[1]->icon);
    EXPECT_EQ(listed[0]->icon->file().filename(), "GenericQuestionMark.png");
    EXPECT_EQ(listed[1]->icon->file().filename(), "Internal.png");
}

TEST_F(MobileHomeVolumes, TheRequestIsRecordedAndTheLogOutRequested) {
    auto& c = open();
    select(c, "/Volumes/Data Disk");
    c.createMobileAccountHome();
    const auto stored = loginWindowFile();
    // The request is stored under the user's short name and carries the volume's name, not its
    // mount path.
    EXPECT_EQ(stored["mobileAccountActions"]["zoe"],
              (nlohmann::json{{"create", true}, {"homeVolName", "Data Disk"}, {"useOssiter", false}}));
    EXPECT_EQ(stored["GorvexLaunchOnUserLogout"]["zoe"], true);
    const auto events = machine->section<InterApplicationEventsSection>();
    ASSERT_TRUE(events);
    EXPECT_EQ(events->sent,
              (std::vector<InterApplicationEventsSection::SentEvent>{{"aevt", "rlgo", "psn ", 0, 1}}));
    EXPECT_EQ(window_server::copySessionList()->size(), 1u) << "the stand-in logs nobody out";
    // The journal ends with the event, so the request is already recorded by the time the log-out
    // is asked for.
    EXPECT_EQ(machine->journal().last()->operation, "sendEvent");
    EXPECT_EQ(c.mobileSettings.logoutError.peek(), 0);
}

TEST_F(MobileHomeVolumes, TheBootVolumeIsRequestedWithoutANameAndAFailedLogOutIsKept) {
    auto& c = open();
    // The failure is set up before the request, so that the sending of the event itself returns
    // -600.
    machine->updateSection<InterApplicationEventsSection>(
        [](InterApplicationEventsSection& s) { s.sendStatus = -600; });
    c.createMobileAccountHome();
    // The boot volume is stored as an empty name, not as "System Disk" or the longer name shown in
    // the list. The request is on file even though the log-out failed.
    EXPECT_EQ(loginWindowFile()["mobileAccountActions"]["zoe"]["homeVolName"], "");
    EXPECT_EQ(c.mobileSettings.logoutError.peek(), -600);
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not log out. Error: -600."));
}

TEST_F(MobileHomeVolumes, APlaceholderIsNeverRequested) {
    preferences::setForcedValue("cachedaccounts.create.location", "userPicksExternalVolume", gorvex);
    auto& c = open();
    c.createMobileAccountHome();
    // The file's absence shows that the placeholder was turned away before anything was written.
    EXPECT_FALSE(fs::exists(folder / "Library/Preferences/com.velmora.vestrane.plist"));
    EXPECT_EQ(window_server::copySessionList()->size(), 1u);
    EXPECT_TRUE(log.contains(LogLevel::error, "placeholder"));
}

} // namespace
} // namespace pane::testing
