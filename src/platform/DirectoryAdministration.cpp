// The write service's frame: the administrator check, one write at a time,
// the save, the rollback and the journal; the ID allocation and name checks.

#include "platform/DirectoryAdministration.h"

#include <mutex>
#include <set>

#include <fmt/format.h>

#include "foundation/Log.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryChange.h"

namespace pane {

namespace {
// Writes wait for each other, so that a rollback never takes back another's step.
// Recursive: a change listener may read, or even write, while a write is told.
std::recursive_mutex& writeMutex() {
    // A local static is built on first use, and the language makes that safe across threads. The
    // recursion is also needed within this class: perform holds the lock while it calls commit,
    // which takes it again.
    static std::recursive_mutex mutex;
    return mutex;
}

PlatformError denied(std::string sentence) {
    return {authorization_status::denied, std::move(sentence)};
}

// Gives nothing both when the item cannot be read and when it is present without values, so
// callers treat the two alike.
std::optional<std::string> firstItem(const Authorization& authorization, const std::string& tag) {
    std::vector<Secret> items;
    if (authorization.copyInfo(tag, items) != authorization_status::success || items.empty())
        return std::nullopt;
    return items.front().reveal();
}

void record(Machine& machine, JournalEntry entry) noexcept {
    try {
        machine.journal().append(std::move(entry));
    } catch (...) {
        // A journal that cannot grow must not turn a done write into a failed one.
    }
}
} // namespace

std::string unsavedChangeSentence(const PlatformError& error) {
    return "The change could not be saved: " + error.localizedDescription;
}

DirectoryAdministration::DirectoryAdministration(std::shared_ptr<Machine> machine)
    : machine_(std::move(machine)) {}

// Returns the administrator's short name, which perform passes on as the actor for the journal.
// The credentials are checked anew on each call; no earlier result is kept.
Result<std::string> DirectoryAdministration::administrator(const Authorization& authorization) const {
    if (!machine_)
        return PlatformError{directory_status::refused, "No machine is in use."};
    const auto name = firstItem(authorization, "username");
    const auto password = name ? firstItem(authorization, "password") : std::nullopt;
    if (!name || !password)
        return denied("The authorization names no administrator.");
    const auto user = machine_->userByName(*name);
    // An unknown user, one who is no administrator and a wrong password share one message. The
    // password is verified last, only for a known administrator.
    if (!user || !machine_->isAdministrator(*name) || !machine_->verifyPassword(*name, *password))
        return denied("The administrator name or password is incorrect.");
    // The ID is optional, but if present it must match as text: for user ID 501 the item has to
    // read “501”.
    const auto uid = firstItem(authorization, "uid");
    if (uid && *uid != std::to_string(user->uid))
        return denied("The authorization’s user ID is not the administrator’s.");
    return *name;
}

// Runs the same check as a write does, on a provisional authorization holding just name and
// password, and builds the real one only if that passes.
Result<std::shared_ptr<Authorization>> DirectoryAdministration::authorize(const std::string& name,
                                                                          const Secret& password) const {
    try {
        std::map<std::string, std::vector<Secret>> items{{"username", {Secret(name)}},
                                                         {"password", {password}}};
        auto accepted = administrator(Authorization({}, items));
        if (!accepted)
            return accepted.error();
        // Added after the check, so that later writes also compare the ID: the authorization stops
        // working if the account's ID changes.
        if (const auto user = machine_->userByName(name))
            items["uid"].emplace_back(std::to_string(user->uid));
        return std::make_shared<Authorization>(AuthenticationConfiguration::shared().rights(),
                                               std::move(items));
    } catch (const std::exception& failure) {
        return denied(failure.what());
    }
}

std::int64_t DirectoryAdministration::nextFreeUserID() const {
    return machine_ ? machine_->nextFreeUserID() : 0;
}

// Returns the lowest free ID from firstGroupID upwards, so gaps are filled: with firstGroupID and
// the one after it taken, the result is firstGroupID + 2. Nothing is reserved, and without a
// machine the result is firstGroupID itself.
std::int64_t DirectoryAdministration::nextFreeGroupID() const {
    std::set<std::int64_t> taken;
    if (machine_)
        for (const auto& group : machine_->groups())
            taken.insert(group.gid);
    std::int64_t candidate = firstGroupID;
    while (taken.contains(candidate))
        ++candidate;
    return candidate;
}

// The way in for writes that need an administrator. A missing machine is refused at once and
// without a journal entry, since the journal belongs to the machine; steps may therefore use
// machine_ unchecked.
std::optional<PlatformError> DirectoryAdministration::perform(const Authorization& authorization,
                                                              const std::string& operation,
                                                              const std::string& target, const Step& step) {
    if (!machine_)
        return PlatformError{directory_status::refused, "No machine is in use."};
    std::lock_guard lock(writeMutex());
    // Starts out as a denial, so an exception during the check leaves the write refused.
    Result<std::string> who = denied("The authorization could not be checked.");
    try {
        who = administrator(authorization);
    } catch (const std::exception& failure) {
        logError(std::string("Could not check an authorization: ") + failure.what());
    }
    // A refused attempt is journaled under the name the authorization claims, or an empty one if
    // it gives none. The step never runs.
    if (!who) {
        record(*machine_,
               {firstItem(authorization, "username").value_or(""), operation, target, who.error()});
        return who.error();
    }
    return commit(*who, operation, target, step);
}

// Runs a step as all or nothing. A step returns no value for success and an error otherwise;
// whatever it recorded is then saved, or undone if the step or the save failed. It checks neither
// the machine nor the caller's rights, so callers that bypass perform do both themselves.
std::optional<PlatformError> DirectoryAdministration::commit(const std::string& who,
                                                             const std::string& operation,
                                                             const std::string& target, const Step& step) {
    std::lock_guard lock(writeMutex());
    DirectoryChange change(*machine_);
    std::optional<PlatformError> outcome;
    try {
        outcome = step(change);
        // A step that succeeded without recording anything needs no save, but is still journaled
        // below.
        if (!outcome && !change.empty())
            outcome = save();
    } catch (const std::exception& failure) {
        // Exceptions become an outcome here so that control still reaches the undo and the journal
        // entry.
        outcome = PlatformError{directory_status::refused, failure.what()};
    } catch (...) {
        outcome = PlatformError{directory_status::refused, "The directory could not be changed."};
    }
    // Covers a step that stopped halfway as well as a failed save, so the machine in memory does
    // not keep a change the caller was told had failed.
    if (outcome)
        change.undo();
    record(*machine_, {who, operation, target, outcome});
    return outcome;
}

// A machine without a file lives in memory only, so there is nothing to save and that counts as
// success.
std::optional<PlatformError> DirectoryAdministration::save() const {
    if (machine_->file().empty())
        return std::nullopt;
    try {
        machine_->save();
    } catch (const std::exception& failure) {
        return PlatformError{directory_status::saveFailed, failure.what()};
    }
    return std::nullopt;
}

// Saves outside any step: it neither journals nor undoes, so a failed save leaves the machine as
// it is. False also stands for having no machine or no file to write to.
Result<bool> DirectoryAdministration::saveChanges() {
    if (!machine_ || machine_->file().empty())
        return false;
    std::lock_guard lock(writeMutex());
    try {
        return machine_->saveIfChanged();
    } catch (const std::exception& failure) {
        return PlatformError{directory_status::saveFailed, failure.what()};
    }
}

// Gives nothing if the name may be used. The form is checked before the clash, so a malformed name
// is reported as invalid even if it is also taken. It needs a machine, so it is called from within
// steps.
std::optional<PlatformError> DirectoryAdministration::checkNewName(const std::string& name,
                                                                   const std::string& ownGUID) const {
    if (!AccountAdministration::followsNameRules(name))
        return PlatformError{directory_status::invalidName,
                             fmt::format("“{}” is not a valid account name.", name)};
    if (AccountAdministration::nameInUse(*machine_, name, ownGUID))
        return PlatformError{directory_status::nameTaken,
                             fmt::format("The name “{}” is already used by another user or group.", name)};
    return std::nullopt;
}

// Callers build the target before perform or commit has run, so a missing machine or user must
// still give a text: the GUID, or “(no user)” if that is empty. A found user reads “anna (501)”,
// with the GUID in place of a missing name.
std::string DirectoryAdministration::describeUser(const std::string& guid) const {
    const auto user = machine_ ? machine_->userByGUID(guid) : std::nullopt;
    if (!user)
        return guid.empty() ? std::string("(no user)") : guid;
    return fmt::format("{} ({})", user->name.value_or(user->guid), user->uid);
}

std::string DirectoryAdministration::describeGroup(const std::string& guid) const {
    const auto group = machine_ ? machine_->groupByGUID(guid) : std::nullopt;
    if (!group)
        return guid.empty() ? std::string("(no group)") : guid;
    return fmt::format("{} ({})", group->name, group->gid);
}

} // namespace pane
