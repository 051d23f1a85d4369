/*
 * Keeps identity objects and answers for their linked names and password-reset permission from the
 * machine in use. identityOf shares one object per GUID through a map; the current user's identity
 * is a separate object, so a change pending in one does not show in the other before it is
 * committed. Setting the permission just records a pending value, which allowsPasswordReset
 * prefers to the stored one and commit writes through DirectoryAdministration. The services' mutex
 * guards the shared objects and test settings, while an identity's own mutex guards its pending
 * value.
 */
#include "platform/IdentityServices.h"

#include <unordered_map>

#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/IdentitiesSection.h"

namespace pane {

namespace {
struct Services {
    std::mutex mutex;
    // Shared ownership keeps an identity, and any change pending in it, after its callers let go.
    // Entries leave when resetForTesting clears the map.
    std::unordered_map<std::string, std::shared_ptr<Identity>> identities;
    std::shared_ptr<Identity> current;
    bool authorityAvailable = true;
    std::function<std::optional<Identity::CommitFailure>(const Identity&)> commitHook;
};
Services& services() {
    static Services shared;
    return shared;
}

// Only the entry is copied: the load asks for one identity after another.
std::optional<IdentitiesSection::Identity> stored(const std::string& guid) {
    const auto machine = AccountAdministration::machine();
    std::optional<IdentitiesSection::Identity> identity;
    if (!machine)
        return identity;
    machine->readSection<IdentitiesSection>([&](const IdentitiesSection* section) {
        // A missing section, like a missing entry or machine, leaves the answer none.
        if (!section)
            return;
        const auto found = section->identities.find(guid);
        if (found != section->identities.end())
            identity = found->second;
    });
    return identity;
}
} // namespace

std::optional<std::vector<std::string>> Identity::linkedNames(const IdentityAuthority&) const {
    // The names live with the user's entry, where the advanced options edit them.
    // Only the names are copied: the load asks this of every user.
    const auto machine = AccountAdministration::machine();
    std::optional<std::vector<std::string>> names;
    if (machine) {
        machine->readUserByGUID(guid_, [&](const UserData& user) {
            // An empty list is reported as none, so callers can take a value to mean at least one
            // name.
            if (!user.linkedOnlineNames.empty())
                names = user.linkedOnlineNames;
        });
    }
    return names;
}

bool Identity::allowsPasswordReset(const IdentityAuthority&) const {
    {
        // The lock covers the pending value alone and is released before the machine is read.
        std::lock_guard lock(mutex_);
        if (pendingReset_)
            return *pendingReset_;
    }
    const auto identity = stored(guid_);
    // A user without a stored entry may not reset the password.
    return identity && identity->allowsPasswordReset;
}

void Identity::setAllowsPasswordReset(const IdentityAuthority&, bool allowed) {
    std::lock_guard lock(mutex_);
    // Not compared with the stored value: setting what is already stored still counts as an
    // uncommitted change.
    pendingReset_ = allowed;
}

bool Identity::hasUncommittedChanges() const {
    std::lock_guard lock(mutex_);
    return pendingReset_.has_value();
}

std::optional<Identity::CommitFailure> Identity::commit(const Authorization* authorization) {
    std::function<std::optional<CommitFailure>(const Identity&)> hook;
    {
        std::lock_guard lock(services().mutex);
        // Copied so that it runs unlocked. A hook may then call back into these services or ask
        // the identity about its changes without deadlock.
        hook = services().commitHook;
    }
    if (hook) {
        if (auto failure = hook(*this))
            return failure;
    }
    std::optional<bool> pending;
    {
        std::lock_guard lock(mutex_);
        // Copied, not taken: if the write fails, the change stays pending and can be committed
        // again.
        pending = pendingReset_;
    }
    // With no change pending the commit succeeds without looking at the authorization.
    if (!pending)
        return std::nullopt;
    // No authorization names nobody: the write service refuses and journals it.
    const Authorization none({}, {});
    const auto error = DirectoryAdministration(AccountAdministration::machine())
                           .setIdentityPasswordReset(authorization ? *authorization : none, guid_, *pending);
    if (error)
        return CommitFailure{
            IdentityError{identity_services::errorDomain, error->code, error->localizedDescription}};
    std::lock_guard lock(mutex_);
    // Cleared just when it is still the value written. If true was written while another thread
    // set false, false stays pending for the next commit.
    if (pendingReset_ == pending)
        pendingReset_.reset();
    return std::nullopt;
}

namespace identity_services {

std::shared_ptr<Identity> identityOf(const UserRecord& record) {
    const auto guid = record.generatedUID();
    if (!guid)
        return nullptr;
    std::lock_guard lock(services().mutex);
    // A GUID seen for the first time gets a null entry here, filled below under the same lock, so
    // two threads asking at once receive the same object.
    auto& identity = services().identities[*guid];
    if (!identity)
        identity = std::make_shared<Identity>(*guid);
    return identity;
}

bool hasLinkedNames(const std::string& guid, const IdentityAuthority&) {
    const auto machine = AccountAdministration::machine();
    bool linked = false;
    if (machine)
        machine->readUserByGUID(guid,
                                [&](const UserData& user) { linked = !user.linkedOnlineNames.empty(); });
    return linked;
}

std::unordered_set<std::string> guidsWithLinkedNames(const IdentityAuthority&) {
    std::unordered_set<std::string> linked;
    if (const auto machine = AccountAdministration::machine()) {
        machine->forEachUser([&](const UserData& user) {
            if (!user.linkedOnlineNames.empty())
                linked.insert(user.guid);
        });
    }
    return linked;
}

std::shared_ptr<Identity> currentUserIdentity() {
    const auto record = UserRecord::currentUser();
    const auto guid = record ? record->generatedUID() : std::nullopt;
    if (!guid)
        return nullptr;
    std::lock_guard lock(services().mutex);
    auto& current = services().current;
    // Another user at login gets a new object. The former one lives on with whoever holds it,
    // along with its pending change.
    if (!current || current->guid() != *guid)
        current = std::make_shared<Identity>(*guid);
    return current;
}

std::shared_ptr<const IdentityAuthority> velmoraIDAuthority() {
    std::lock_guard lock(services().mutex);
    if (!services().authorityAvailable)
        return nullptr;
    // Made once, so the same object comes back after a test takes the authority away and returns
    // it.
    static const auto authority = std::make_shared<const IdentityAuthority>();
    return authority;
}

void setAuthorityAvailableForTesting(bool available) {
    std::lock_guard lock(services().mutex);
    services().authorityAvailable = available;
}

void setCommitHookForTesting(std::function<std::optional<Identity::CommitFailure>(const Identity&)> hook) {
    std::lock_guard lock(services().mutex);
    services().commitHook = std::move(hook);
}

void resetForTesting() {
    std::lock_guard lock(services().mutex);
    // Identities already handed out stay valid for their holders, but the next identityOf for the
    // same GUID makes a different object.
    services().identities.clear();
    services().current.reset();
    services().authorityAvailable = true;
    services().commitHook = nullptr;
}

} // namespace identity_services

} // namespace pane
