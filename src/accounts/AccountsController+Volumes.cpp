// Mobile accounts: the volumes that can hold a mobile home, with the one the
// sheet preselects, kept current while volumes mount and unmount; the room on
// the chosen one, and the request that logs the user out.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "accounts/AccountsController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/DiskMount.h"
#include "platform/MountedVolumes.h"
#include "platform/SystemControl.h"
#include "platform/SystemImages.h"
#include "platform/SystemServices.h"

namespace pane {

namespace {
using Volume = AccountsController::Volume;
using VolumeRef = std::shared_ptr<Volume>;
using Location = MobileSettings::VolumeLocation;

// Finds the volumes that may hold a mobile home, picks one for the sheet and checks and stores the
// choice. prepareForShowingMobileAccount empties the list, queues a load, registers for mount
// changes and reads the stored settings. The load gathers local volumes, lets qualify drop the
// unsuitable ones and fill in the rest, sorts them, and publishes list and selection in a later
// main-queue task. mobileSettings is shared by these steps: its location and forced name steer the
// selection, and qualify records the boot volume's unit in it. isSelectedVolumeInternal,
// haveEnoughSpaceForMobileHome and createMobileAccountHome then work on the selected volume.
constexpr const char* readOnlySystemVolumeControl = "vfs.generic.zelfs.rosp";
constexpr const char* swapVolumePath = "/private/var/vm";

// Both ends are passed to std::equal, so texts of different length are unequal and neither is read
// past its end. The casts keep bytes above 127 valid as arguments to tolower.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A missing key and a value of the wrong type both give none, so one value_or at the caller covers
// both. Numbers pass through a double, which is exact for integers up to 2^53.
template <typename T> std::optional<T> entry(const nlohmann::json& description, const char* key) {
    const auto value = description.find(key);
    if (value == description.end())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (value->is_boolean())
            return value->get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value->is_string())
            return value->get<std::string>();
    } else {
        if (value->is_number())
            return static_cast<T>(value->get<double>());
    }
    return std::nullopt;
}

// The local volumes the file manager lists, hidden ones left out.
std::vector<VolumeRef> gatherLocalVolumes() {
    std::vector<VolumeRef> volumes;
    // A list that cannot be read is treated as an empty one.
    for (const auto& path : mounted_volumes::mountedVolumePaths(true).value_or(std::vector<std::string>{})) {
        // There are two levels of failure: an error is logged and skips this volume alone, while a
        // missing answer without an error counts as not local.
        const auto local = mounted_volumes::isLocal(path);
        if (!local) {
            logError("Could not determine volume locality: " + local.error().localizedDescription);
            continue;
        }
        if (local->value_or(false))
            volumes.push_back(std::make_shared<Volume>(path));
    }
    return volumes;
}

// The volume kind must be present and one of the two names, in any case. The protocol is only a
// reason to refuse: a volume that reports none is accepted.
bool kindAccepted(const nlohmann::json& description) {
    const auto kind = entry<std::string>(description, disk_mount::volumeKindKey);
    if (!kind || !(equalsIgnoringCase(*kind, "orbfs") || equalsIgnoringCase(*kind, "zelfs")))
        return false;
    const auto protocol = entry<std::string>(description, disk_mount::deviceProtocolKey);
    return !(protocol && equalsIgnoringCase(*protocol, "Virtual Interface"));
}

// Follows the description from bundle identifier to bundle, then to the resource file and its
// image. A break at any step ends at the question mark icon.
PlatformImageRef volumeIcon(const nlohmann::json& description) {
    const auto icon = description.find(disk_mount::mediaIconKey);
    if (icon != description.end() && icon->is_object()) {
        const auto identifier = entry<std::string>(*icon, disk_mount::iconBundleIdentifierKey);
        const auto resource = entry<std::string>(*icon, disk_mount::iconResourceFileKey);
        const auto bundle = identifier ? kernel_extensions::bundlePath(*identifier) : std::nullopt;
        const auto file =
            bundle && resource ? kernel_extensions::resourcePath(*bundle, *resource) : std::nullopt;
        if (file) {
            if (auto image = system_images::imageFromFile(*file))
                return image;
        }
    }
    return system_images::imageFromFile(kernel_extensions::genericQuestionMarkIconPath);
}

std::string volumeName(const nlohmann::json& description, bool isBoot) {
    const auto name = entry<std::string>(description, disk_mount::volumeNameKey).value_or(std::string());
    // The boot volume is mounted at "/", which has no last path component to show, so its label is
    // made from the volume's own name.
    if (isBoot)
        return localizedFormat("%@ (Startup disk)",
                               "Label for volume name. Param is volume name, which should not be localized.",
                               name);
    const auto path = entry<std::string>(description, disk_mount::volumePathKey);
    if (!path) {
        logError("Could not get volume path from " + description.dump() + ". Fall back to volume name.");
        return name;
    }
    // "/Volumes/Data" gives "Data". A path ending in a slash has an empty filename, and then the
    // whole path is used. The result is also what a forced or stored home volume name is compared
    // with and written as.
    const auto last = std::filesystem::path(*path).filename().string();
    return last.empty() ? *path : last;
}

// Whether the volume can hold a mobile home; fills its fields when it can.
bool qualify(Volume& volume, const nlohmann::json& description, MobileSettings& settings) {
    const auto path = entry<std::string>(description, disk_mount::volumePathKey);
    const bool isBoot = path && *path == "/";
    bool writable = entry<bool>(description, disk_mount::volumeWritableKey).value_or(false);
    // A boot volume reported as read-only still counts as writable when the system control reads
    // non-zero. An unreadable control leaves it unwritable, and other volumes do not get this
    // exception.
    if (!writable && isBoot) {
        const auto readOnlySystem = system_control::readInt64(readOnlySystemVolumeControl);
        if (readOnlySystem && *readOnlySystem != 0) {
            logInfo("Forcing writable for ROSP boot volume.");
            writable = true;
        }
    }
    const bool network = entry<bool>(description, disk_mount::volumeNetworkKey).value_or(false);
    if (network || !writable || !kindAccepted(description) || volume.id == swapVolumePath)
        return false;
    const bool internal = entry<bool>(description, disk_mount::deviceInternalKey).value_or(false);
    const bool removable = entry<bool>(description, disk_mount::mediaRemovableKey).value_or(false);
    // The boot volume passes wherever it sits; any other must be internal with media that is not
    // removable. A removable card in an internal reader is therefore refused.
    if (!(isBoot || (internal && !removable)))
        return false;

    // Fields are written only after the last check, so a refused volume changes neither itself nor
    // the settings.
    volume.isBoot = isBoot;
    volume.isInternal = internal;
    volume.name = volumeName(description, isBoot);
    volume.icon = volumeIcon(description);
    if (const auto unit = entry<std::int64_t>(description, disk_mount::mediaBSDUnitKey)) {
        volume.bsdUnit = *unit;
        // Kept in the settings so that isSelectedVolumeInternal can compare the selected volume's
        // unit with it.
        if (isBoot)
            settings.bootVolumeBSDUnit = *unit;
    }
    return true;
}

bool fits(const Volume& volume, Location location) {
    switch (location) {
    case Location::internalVolumes:
        return volume.isInternal;
    case Location::externalVolumes:
        return !volume.isInternal;
    case Location::anyVolume:
        return true;
    }
    return true;
}

VolumeRef placeholder(bool haveBoot, Location location) {
    // The second text is used in one case only: no boot volume was found and the location is
    // limited to internal volumes.
    const bool external = haveBoot || location != Location::internalVolumes;
    const auto text =
        localized(external ? "No external volumes are connected." : "No suitable volumes were found.",
                  "Placeholder menu item title in pop up button.");
    // The text serves as the id as well, which matches no mount path, so a placeholder in an
    // earlier list is not taken for a real volume later. Code that uses the selection has to test
    // isPlaceHolder.
    auto made = std::make_shared<Volume>(text);
    made->name = text;
    made->isPlaceHolder = true;
    return made;
}

// The short name of the logged-in user; none (logged) when it cannot be had.
std::optional<std::string> currentUserName(const std::shared_ptr<User>& me) {
    // A missing user, record or name gives none, and both callers then leave the settings unread
    // or unwritten.
    const auto record = me ? me->userRecord() : nullptr;
    if (!record) {
        logError("User record for the current user is nil. This should never happen.");
        return std::nullopt;
    }
    const auto name = record->name();
    if (!name)
        logError("User name for the current user is nil. This should never happen.");
    return name;
}

// The candidates are read on the main queue, after the work that asked for them.
void loadCandidateVolumesSoon(std::weak_ptr<AccountsController> weak) {
    // The task holds a weak reference, so a queued load does not keep the controller alive and
    // does nothing once it is gone.
    Task::onMain(
        [weak] {
            if (auto controller = weak.lock())
                controller->loadMobileHomeCandidateVolumes();
        },
        Priority::userInitiated);
}
} // namespace

void AccountsController::prepareForShowingMobileAccount() {
    // The empty list also tells the coming load that this is a fresh start, which lets it
    // preselect the boot volume instead of looking for one listed before.
    mobileHomeCandidateVolumes.modify([](auto& list) { list.clear(); });
    std::weak_ptr<AccountsController> weak = weak_from_this();
    loadCandidateVolumesSoon(weak);
    // A standing registration is not made again: one reload per mount.
    auto& workspace = NotificationCenter::workspaceCenter();
    const auto registrations = workspace.registrations();
    for (const auto* name :
         {mounted_volumes::didMountNotification, mounted_volumes::didUnmountNotification}) {
        // Registrations are matched on both observer and name, so showing the sheet again adds
        // nothing, and a missing one of the two is still added by itself.
        const bool standing = std::any_of(registrations.begin(), registrations.end(), [&](const auto& r) {
            return r.observer == this && r.name == name;
        });
        if (!standing)
            workspace.addObserver(this, name, [weak](const Notification& notification) {
                if (auto controller = weak.lock())
                    controller->mountedVolumesDidChange(notification);
            });
    }
    // The load was only queued above, so the location and forced name read here are in place when
    // it makes its selection.
    if (const auto name = currentUserName(me.peek()))
        mobileSettings.readFor(*name);
}

void AccountsController::mountedVolumesDidChange(const Notification&) {
    // With a forced volume name the choice is not open, so mounts and unmounts do not start a
    // reload.
    if (mobileSettings.homeVolumeNameIsForced)
        return;
    loadCandidateVolumesSoon(weak_from_this());
}

void AccountsController::loadMobileHomeCandidateVolumes() {
    auto volumes = gatherLocalVolumes();
    const auto session = disk_mount::Session::create();
    // Without a session no volume can be judged, so the list and selection stay as they were.
    if (!session) {
        logError("Could not create tollmarsh session.");
        return;
    }
    // The predicate does more than filter: qualify fills in the name, icon and flags of the
    // volumes that stay. It has to run before the sort and the boot search, which need those
    // fields.
    std::erase_if(volumes, [&](const VolumeRef& volume) {
        const auto description = session->descriptionOfVolumeAt(volume->id);
        return !description || !qualify(*volume, *description, mobileSettings);
    });
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const VolumeRef& a, const VolumeRef& b) { return *a < *b; });
    if (volumes.empty())
        return;
    // Taken before the list is moved into the task; the shared pointer then refers to the same
    // object as the list's entry.
    const auto boot =
        std::find_if(volumes.begin(), volumes.end(), [](const VolumeRef& v) { return v->isBoot; });
    const VolumeRef bootVolume = boot == volumes.end() ? nullptr : *boot;
    std::weak_ptr<AccountsController> weak = weak_from_this();
    Task::onMain([weak, list = std::move(volumes), bootVolume]() mutable {
        const auto controller = weak.lock();
        if (!controller)
            return;
        auto& self = *controller;
        const auto location = self.mobileSettings.homeVolumeLocation;
        // Read inside the task and before the new list is assigned, since the selection depends on
        // what was listed until now.
        const auto previous = self.mobileHomeCandidateVolumes.peek();
        if (previous.empty() && location != Location::externalVolumes) {
            self.selectedMobileHomeVolume = bootVolume;
        } else {
            const auto kept = std::find_if(list.begin(), list.end(), [&](const VolumeRef& v) {
                // Volumes are compared by id because each load creates new objects; comparing
                // pointers would find nothing in common.
                const bool listed = std::any_of(previous.begin(), previous.end(),
                                                [&](const VolumeRef& p) { return p && p->id == v->id; });
                return listed && !v->isPlaceHolder && fits(*v, location);
            });
            if (kept != list.end()) {
                // Assigns the object from the new list, so the selection points at an entry of the
                // list published below.
                self.selectedMobileHomeVolume = *kept;
            } else if (!self.selectedMobileHomeVolume.peek()) {
                // Reached when nothing is selected and no listed volume carries over. The boot
                // volume is used unless only external volumes are allowed; otherwise a placeholder
                // is appended, before the list is published, so that it appears in the menu it is
                // selected in.
                if (bootVolume && location != Location::externalVolumes) {
                    self.selectedMobileHomeVolume = bootVolume;
                } else {
                    list.push_back(placeholder(bootVolume != nullptr, location));
                    self.selectedMobileHomeVolume = list.back();
                }
            }
        }
        self.mobileHomeCandidateVolumes = list;
        // Runs last so that a forced name overrides the selection made above. An empty name means
        // the boot volume, the same convention createMobileAccountHome writes with. A name that
        // matches no volume leaves the selection alone.
        if (self.mobileSettings.homeVolumeNameIsForced) {
            if (self.mobileSettings.homeVolumeName.empty()) {
                self.selectedMobileHomeVolume = bootVolume;
            } else {
                const auto named = std::find_if(list.begin(), list.end(), [&](const VolumeRef& v) {
                    return v->name == self.mobileSettings.homeVolumeName;
                });
                if (named != list.end())
                    self.selectedMobileHomeVolume = *named;
            }
        }
    });
}

// No selection counts as internal. When both units are known they alone decide: with boot unit 1,
// a selected volume on unit 1 gives true and one on unit 3 gives false, even if its isInternal
// flag is set. The flag is used only when a unit is missing.
bool AccountsController::isSelectedVolumeInternal() {
    const auto selected = selectedMobileHomeVolume.peek();
    if (!selected)
        return true;
    if (selected->bsdUnit && mobileSettings.bootVolumeBSDUnit)
        return *selected->bsdUnit == *mobileSettings.bootVolumeBSDUnit;
    return selected->isInternal;
}

bool AccountsController::haveEnoughSpaceForMobileHome() {
    const auto selected = selectedMobileHomeVolume.peek();
    if (!selected) {
        logDebug("Selected mobile home volume is nil. This is a programming error.");
        return false;
    }
    // A placeholder stands for no volume, and an unreadable free size is not enough.
    if (selected->isPlaceHolder)
        return false;
    const auto templateSize = disk_space::homeTemplateSize();
    const auto free = mounted_volumes::freeSize(selected->id);
    // A negative template size is refused here, before the cast below would turn it into a huge
    // unsigned number.
    if (!free || templateSize < 0)
        return false;
    // An exact fit is enough: a template of 500 bytes passes with 500 bytes free.
    return static_cast<std::uint64_t>(templateSize) <= *free;
}

void AccountsController::createMobileAccountHome() {
    const auto selected = selectedMobileHomeVolume.peek();
    if (!selected) {
        logDebug("Selected mobile home volume is nil. This is a programming error.");
        return;
    }
    if (selected->isPlaceHolder) {
        logError("Selected mobile home volume is a placeholder. This is a programming error.");
        return;
    }
    // The boot volume is stored as an empty name because its displayed name carries the translated
    // startup disk label, which would differ between languages. Other volumes are stored under the
    // name the list shows, so a later load can find them by it.
    mobileSettings.homeVolumeName = selected->isBoot ? std::string() : selected->name;
    if (const auto name = currentUserName(me.peek()))
        mobileSettings.writeFor(*name);
}

} // namespace pane
