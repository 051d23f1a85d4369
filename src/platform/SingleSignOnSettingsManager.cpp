/*
 * Answers single sign-on status from the machine's section and plays scripted outcomes of actions
 * back into it. The constructor takes one machine and keeps it for the manager's lifetime,
 * together with a baseline of the section and a change listener. A started action is journaled,
 * and if the record holds a script for it, the script is merged into that record. Section changes
 * reach the listener, which compares the section with the baseline and posts a notification for
 * the side that differs.
 */
#include "platform/SingleSignOnSettingsManager.h"

#include <fmt/format.h>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// No machine and no stored section both give a default section, so callers can read fields without
// checking.
SingleSignOnSection sectionOf(const Machine* machine) {
    if (!machine)
        return {};
    return machine->section<SingleSignOnSection>().value_or(SingleSignOnSection{});
}

// The script's fields laid over the status; a script that does not read as a
// status changes nothing.
template <typename Status, typename Read>
bool applyScript(Status& status, const nlohmann::json& script, const nlohmann::json& current, Read read) {
    // Starting from the current fields lets a script name only what changes: {"a": 1, "b": 2}
    // under the script {"b": 3} becomes {"a": 1, "b": 3}. The script may lie inside the status
    // itself, so it has to be copied here before the status is assigned.
    auto merged = current;
    merged.erase("scripts");
    for (const auto& [key, value] : script.items())
        merged[key] = value;
    try {
        // Copied, not moved, so that a failed read leaves the status whole. The assignment below
        // replaces the scripts too, and without putting them back an action could run only once.
        auto scripts = status.scripts;
        status = read(MachineFileReader(merged, "script", "singleSignOn"));
        status.scripts = std::move(scripts);
        return true;
    } catch (const MachineFileError&) {
        return false;
    }
}
} // namespace

SingleSignOnSettingsManager::SingleSignOnSettingsManager() : machine_(AccountAdministration::machine()) {
    if (!machine_)
        return;
    // The baseline is taken before listening starts, so the first change has something to be
    // compared with.
    seen_ = sectionOf(machine_.get());
    // The callback captures this, which is why the destructor must remove it and the manager
    // cannot be copied.
    listener_ = machine_->addChangeListener([this](const MachineChange& change) {
        if (change.kind == MachineChange::Kind::sectionChanged)
            sectionMayHaveChanged();
    });
}

SingleSignOnSettingsManager::~SingleSignOnSettingsManager() {
    if (machine_)
        machine_->removeChangeListener(listener_);
}

SSOUserStatus SingleSignOnSettingsManager::statusForUserName(const std::string& name) const {
    ++userQueries_;
    if (!machine_)
        return {};
    // Only the user's entry is copied: the first load asks this of every user.
    SSOUserStatus status;
    machine_->readSection<SingleSignOnSection>([&](const SingleSignOnSection* section) {
        if (!section)
            return;
        const auto found = section->users.find(name);
        if (found == section->users.end())
            return;
        const auto& user = found->second;
        // Filled by position, so the order must follow the fields of SSOUserStatus; two swapped
        // integers would still compile.
        status = {user.enabled,
                  user.loginUserName,
                  user.authenticationMethod,
                  user.registrationStatus,
                  user.actionButtonAction,
                  user.tokenStatus,
                  user.actionButtonEnabled,
                  user.authenticateButtonEnabled};
    });
    return status;
}

SSODeviceStatus SingleSignOnSettingsManager::deviceStatus() const {
    ++deviceQueries_;
    const auto device = sectionOf(machine_.get()).device;
    // Also filled by position, in the field order of SSODeviceStatus.
    return {device.enabled,
            device.registeredBundleIdentifier,
            device.registeredExtensionName,
            device.registrationStatus,
            device.actionButtonAction,
            device.actionButtonEnabled,
            device.accountName};
}

void SingleSignOnSettingsManager::startUserAction(std::int64_t action, const std::string& userName) {
    if (!machine_)
        return;
    // Journaled before the script is looked up, so an action without one, or for an unknown user,
    // still leaves an entry.
    machine_->journal().append({machine_->loginName(),
                                "startUserSingleSignOnAction",
                                fmt::format("{} (action {})", userName, action),
                                {}});
    // Scripts are keyed by the action's decimal text, so action 3 looks for "3". Checking a copy
    // first keeps an action without a script from reaching updateSection.
    const auto section = sectionOf(machine_.get());
    const auto user = section.users.find(userName);
    if (user == section.users.end() || !user->second.scripts.count(std::to_string(action)))
        return;
    machine_->updateSection<SingleSignOnSection>([&](SingleSignOnSection& now) {
        auto& status = now.users[userName];
        applyScript(status, status.scripts.at(std::to_string(action)), SingleSignOnSection::toJson(status),
                    &SingleSignOnSection::readUser);
    });
}

void SingleSignOnSettingsManager::startDeviceAction(std::int64_t action) {
    if (!machine_)
        return;
    machine_->journal().append({machine_->loginName(),
                                "startDeviceSingleSignOnAction",
                                fmt::format("device (action {})", action),
                                {}});
    if (!sectionOf(machine_.get()).device.scripts.count(std::to_string(action)))
        return;
    machine_->updateSection<SingleSignOnSection>([&](SingleSignOnSection& now) {
        auto& status = now.device;
        applyScript(status, status.scripts.at(std::to_string(action)), SingleSignOnSection::toJson(status),
                    &SingleSignOnSection::readDevice);
    });
}

// The change report is filtered only by kind, so the section may be unaltered; comparing both
// halves decides what to post. A change to a user's record alone posts just the user notification.
void SingleSignOnSettingsManager::sectionMayHaveChanged() {
    auto now = sectionOf(machine_.get());
    bool usersChanged = false, deviceChanged = false;
    {
        std::lock_guard lock(mutex_);
        usersChanged = now.users != seen_.users;
        deviceChanged = now.device != seen_.device;
        seen_ = std::move(now);
    }
    // Posting happens after the lock is released, so an observer whose reaction leads back here
    // does not block on it.
    auto& center = NotificationCenter::distributedCenter();
    if (usersChanged)
        center.post({single_sign_on::userRegistrationStatusDidChange, std::nullopt});
    if (deviceChanged)
        center.post({single_sign_on::deviceRegistrationStatusDidChange, std::nullopt});
}

} // namespace pane
