// The maker's online accounts linked to a user: whether any is, whether they
// may reset the user's password, and changing that permission.

#include <fmt/format.h>

#include "accounts/AccountsController.h"
#include "foundation/Log.h"
#include "platform/IdentityServices.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
UserRecordRef userBacking(const std::shared_ptr<Account>& account) {
    const auto& backing = account ? account->backing() : nullptr;
    if (!backing || backing->type() != DirectoryRecord::Type::user)
        return nullptr;
    return std::static_pointer_cast<const UserRecord>(backing);
}

std::string toggleFailure(const std::string& description, const std::optional<IdentityError>& error) {
    if (!error)
        return "Could not toggle user(" + description + "'s Velmora ID reset password state.";
    return fmt::format(
        "Could not toggle user({}'s Velmora ID reset password state: error domain {}, code {}, {}.",
        description, error->domain, error->code, error->description);
}

// The flags of a user whose identity has linked accounts.
void applyVelmoraIDInfo(const std::shared_ptr<Account>& user, const UserRecord& record,
                        const IdentityAuthority& authority) {
    const auto identity = identity_services::identityOf(record);
    if (!identity)
        return;
    // Set only, never cleared: names that went keep the flags until the model is made anew.
    Scheduler::main().async([user] { user->hasVelmoraID = true; });
    const bool allowed = identity->allowsPasswordReset(authority);
    Scheduler::main().async([user, allowed] { user->allowPasswordResetByVelmoraID = allowed; });
}
} // namespace

void AccountsController::loadVelmoraIDInfo(const std::shared_ptr<Account>& user) {
    const auto record = userBacking(user);
    if (!record)
        return;
    const auto guid = record->generatedUID();
    if (!guid)
        return;
    const auto authority = identity_services::velmoraIDAuthority();
    if (!authority) {
        logError("Could not get Velmora ID authority.");
        return;
    }
    // Most users have no linked account: the identity is made only for those that have one.
    if (identity_services::hasLinkedNames(*guid, *authority))
        applyVelmoraIDInfo(user, *record, *authority);
}

void AccountsController::loadVelmoraIDInfo(const std::vector<std::shared_ptr<User>>& users) {
    const auto authority = identity_services::velmoraIDAuthority();
    if (!authority) {
        for (const auto& user : users)
            loadVelmoraIDInfo(user);
        return;
    }
    // One look at the directory for all, instead of one per user.
    const auto linked = identity_services::guidsWithLinkedNames(*authority);
    if (linked.empty())
        return;
    for (const auto& user : users) {
        const auto record = userBacking(user);
        const auto guid = record ? record->generatedUID() : std::nullopt;
        if (guid && linked.contains(*guid))
            applyVelmoraIDInfo(user, *record, *authority);
    }
}

void AccountsController::refreshVelmoraIDInfo(const std::shared_ptr<Account>& account) {
    if (!changePasswordEnabled.get())
        return;
    Scheduler::global(Priority::defaultPriority).async([account] { loadVelmoraIDInfo(account); });
}

void AccountsController::refreshVelmoraIDInfo(std::vector<std::shared_ptr<User>> accounts) {
    if (accounts.empty() || !changePasswordEnabled.get())
        return;
    Scheduler::global(Priority::defaultPriority).async([accounts = std::move(accounts)] {
        loadVelmoraIDInfo(accounts);
    });
}

void AccountsController::toggleVelmoraIDResetPassword(const AccountRef& user, bool state) {
    const auto record = userBacking(user);
    if (!record)
        return;
    const auto description = user->description();
    const auto recordIdentity = identity_services::identityOf(*record);
    const auto current = me.peek();
    const bool own = current && sameAccount(current.get(), user.get());
    const auto target = own ? identity_services::currentUserIdentity() : recordIdentity;
    const auto authority = identity_services::velmoraIDAuthority();
    // Nothing to change without them: the toggle keeps what is in force.
    if (!recordIdentity || !target || !authority) {
        logError("Could not toggle user(" + description + "'s Velmora ID reset password state: " +
                 (!authority ? "no Velmora ID authority." : "no identity."));
        return;
    }
    target->setAllowsPasswordReset(*authority, state);
    if (own)
        recordIdentity->setAllowsPasswordReset(*authority, state);
    // Read here: the credential cache is main-queue state.
    const auto authorization = Authentication::authorization;
    Task::detached(Priority::defaultPriority, [target, user, state, authorization, description] {
        const auto failure = target->commit(authorization.get());
        if (failure)
            logError(toggleFailure(description, failure->error));
        const bool inForce = failure ? !state : state;
        Task::onMain([user, inForce] { user->allowPasswordResetByVelmoraID = inForce; });
    });
}

} // namespace pane
