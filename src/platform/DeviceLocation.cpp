/*
 * Decides whether a user may be removed, asking through the installed presenter when the machine
 * marks that user. Marks are short names in the user-security section while callers pass GUIDs, so
 * markedName translates and checks in one step. Answers go back through answerOffMain, even those
 * known at once.
 */
#include "platform/DeviceLocation.h"

#include <algorithm>
#include <atomic>

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/UserSecuritySection.h"

namespace pane {

namespace {
// Not owned here: whoever installs a presenter keeps it alive while it may be used. With null
// installed, a marked user's release fails with noSheet.
std::atomic<DeviceLocationPresenter*> installed{nullptr};

std::optional<std::string> markedName(const std::string& guid) {
    const auto machine = AccountAdministration::machine();
    const auto user = machine ? machine->userByGUID(guid) : std::nullopt;
    if (!user || !user->name)
        return std::nullopt;
    const auto section = machine->section<UserSecuritySection>().value_or(UserSecuritySection{});
    if (std::ranges::find(section.deviceLocationUsers, *user->name) == section.deviceLocationUsers.end())
        return std::nullopt;
    return user->name;
}

void answerOffMain(std::function<void(std::optional<PlatformError>)> callback,
                   std::optional<PlatformError> error) {
    Scheduler::global().async([callback = std::move(callback), error] { callback(error); });
}
} // namespace

DeviceLocationPresenter* DeviceLocationPresenter::current() {
    return installed.load();
}

void DeviceLocationPresenter::install(DeviceLocationPresenter* presenter) {
    installed = presenter;
}

namespace device_location {

bool isMarked(const std::string& guid) {
    return markedName(guid).has_value();
}

void releaseRemovedUser(const std::string& guid, const PlatformWindow& window,
                        std::function<void(std::optional<PlatformError>)> callback) {
    const auto name = markedName(guid);
    // An unmarked, unknown or nameless user needs no sheet; the empty error tells the caller to go
    // on.
    if (!name) {
        answerOffMain(std::move(callback), std::nullopt);
        return;
    }
    auto* presenter = DeviceLocationPresenter::current();
    if (!presenter) {
        answerOffMain(std::move(callback), PlatformError{device_location_status::noSheet,
                                                         "The device-location sheet cannot be shown."});
        return;
    }
    presenter->present(window.windowNumber(), *name, [guid, callback = std::move(callback)](bool released) {
        if (!released) {
            answerOffMain(callback, PlatformError{device_location_status::canceled,
                                                  "The user was not released from device location."});
            return;
        }
        // The sheet may have been open for a while, so the user is looked up again and the mark is
        // erased under the present short name. For a user who is gone the erasure is skipped, and
        // the answer is still success.
        const auto machine = AccountAdministration::machine();
        if (const auto user = machine ? machine->userByGUID(guid) : std::nullopt; user && user->name) {
            machine->updateSection<UserSecuritySection>(
                [&](UserSecuritySection& section) { std::erase(section.deviceLocationUsers, *user->name); });
        }
        answerOffMain(callback, std::nullopt);
    });
}

} // namespace device_location

} // namespace pane
