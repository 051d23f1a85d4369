// Administrator rights, the older disk encryption's password and group
// memberships: what the user and group sections change directly, once their
// administrator authentication has succeeded.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/AccountsController.h"
#include "foundation/Log.h"
#include "platform/DiskEncryption.h"
#include "platform/RecordAdministration.h"
#include "platform/SystemServices.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
// Null for a null account, for one without a record and for a record of another type. The type
// test has to come before the cast: a static downcast checks nothing at run time.
UserRecordRef userRecordOf(const AccountRef& account) {
    const auto record = account ? account->record() : nullptr;
    if (!record || record->type() != DirectoryRecord::Type::user)
        return nullptr;
    return std::static_pointer_cast<const UserRecord>(record);
}

GroupRecordRef groupRecordOf(const AccountRef& account) {
    const auto record = account ? account->record() : nullptr;
    if (!record || record->type() != DirectoryRecord::Type::group)
        return nullptr;
    return std::static_pointer_cast<const GroupRecord>(record);
}

// Limits are set when the settings hold at least one; none count as empty.
bool hasFamilySettings(const UserRecord& record) {
    const auto settings = guest_configuration::familySettings(record);
    return settings && settings->is_object() && !settings->empty();
}
} // namespace

// Writes the role to the directory record first and then brings the row in line with what the
// record says. An account without a user record is left untouched. An authorization must already
// be held, because granting rights to a local user dereferences it.
void AccountsController::setAdministrator(const AccountRef& account, bool isAdmin) {
    const auto record = userRecordOf(account);
    if (!record)
        return;
    // The outcome is read back from the record below: a refused write leaves
    // the role, and the row, as they were.
    record_administration::setAdministrator(*record, isAdmin);
    // An administrator keeps no family settings, so granting the role stores none for a local
    // user. needsParentalControlsConfirmation tells beforehand whether there are limits to lose.
    if (isAdmin && record->isLocal() && !record->hasMobileHomeDirectory())
        guest_configuration::setFamilySettings(*record_administration::heldAuthorization(), *record,
                                               std::nullopt);
    if (Account::isUserKind(account->kind()))
        account->setKind(record->isAdministrator() ? Account::Kind::admin : Account::Kind::standard);
    // Rebuilt last, so that the details are made from the account after its kind has been updated.
    account->details = details(*account);
}

// True only when rights are being granted and the user has limits that would be lost. Taking
// rights away, a mobile account and an account without a user record need no question.
bool AccountsController::needsParentalControlsConfirmation(const AccountRef& account, bool granting) {
    const auto record = userRecordOf(account);
    return record && granting && !record->hasMobileHomeDirectory() && hasFamilySettings(*record);
}

// Looks for the user's ID among the owners of running processes and falls back on comparing with
// the current user. With owners [0, 501], a user with ID 501 is logged in.
bool AccountsController::isLoggedIn(const AccountRef& account) {
    if (const auto record = userRecordOf(account)) {
        const auto owners = record_administration::processOwners();
        // A list with anything but integers in it counts as no list.
        const bool usable = owners && owners->is_array() &&
                            std::all_of(owners->begin(), owners->end(), [](const nlohmann::json& owner) {
                                return owner.is_number_integer();
                            });
        // An empty list passes the test above as well; the loop then finds nothing and the
        // fallback decides.
        if (usable) {
            const auto uid = record->userID();
            for (const auto& owner : *owners)
                if (owner.get<std::int64_t>() == uid)
                    return true;
        }
    }
    // Reached when there is no record, no usable list or no matching process, so the current user
    // counts as logged in even then.
    const auto current = me.peek();
    return current && sameAccount(account.get(), current.get());
}

// Resets the user's disk password in the name of the administrator who unlocked the pane. It
// collects both GUIDs, both passwords and the authorization first and gives up at the first one
// that is absent. Nothing is returned: a caller learns of a failure from the log alone.
void AccountsController::updateFDE(const AccountRef& user, const std::optional<Secret>& password) {
    const auto record = userRecordOf(user);
    if (!record) {
        logInfo("Could not find record for user.");
        return;
    }
    if (!Authentication::unlockUID) {
        logInfo("Could not reset FDE password: unable to verify authentication status (nil UID).");
        return;
    }
    const auto uid = *Authentication::unlockUID;
    const auto admin = UserRecord::findUserByID(static_cast<std::int64_t>(uid), false);
    if (!admin) {
        logInfo(fmt::format("Could not reset FDE password: no user with UID ({}).", uid));
        return;
    }
    // The one silent exit: without the older encryption there is nothing to reset. It stands
    // before the checks below so that they log only on volumes where the reset applies.
    if (!disk_encryption::bootVolumeUsesOlderEncryption())
        return;
    const auto authorization = Authentication::authorization;
    if (!authorization || !authorization->hasReference()) {
        logInfo(
            "Could not reset FDE password: unable to verify authentication status (nil authorization ref).");
        return;
    }
    const auto adminGUID = admin->generatedUID();
    if (!adminGUID) {
        logInfo("Could not reset FDE password: nil unlock user generated UID.");
        return;
    }
    if (!Authentication::unlockPassword) {
        logInfo(
            "Could not reset FDE password: unable to verify authentication status (nil unlock password).");
        return;
    }
    const auto userGUID = record->generatedUID();
    if (!userGUID) {
        logInfo("Could not reset FDE password: nil user generated UID.");
        return;
    }
    if (!password) {
        logInfo("Could not reset FDE pasword: nil new password.");
        return;
    }
    if (!disk_encryption::resetPassword(*authorization, *adminGUID, *Authentication::unlockPassword,
                                        *userGUID, *password))
        logInfo("Could not reset FDE password.");
}

// Brings the directory in line with the wanted state and reloads the member list after a write.
// Users and groups are stored as different sorts of member, so each kind has its own test and its
// own pair of calls.
void AccountsController::setMembership(const std::shared_ptr<Group>& group, const AccountRef& member,
                                       bool isMember) {
    const auto groupRecord = groupRecordOf(group);
    if (!groupRecord || !member)
        return;
    switch (member->kind()) {
    case Account::Kind::standard:
    case Account::Kind::admin: {
        const auto record = userRecordOf(member);
        // Already as wanted: a member to be added or a non-member to be removed. Returning here
        // skips the write and also the reload.
        if (!record || record_administration::hasMember(*groupRecord, *record) == isMember)
            return;
        if (isMember)
            record_administration::addMember(*groupRecord, *record);
        else
            record_administration::removeMember(*groupRecord, *record);
        break;
    }
    case Account::Kind::group: {
        const auto record = groupRecordOf(member);
        if (!record || record_administration::hasNestedGroup(*groupRecord, *record) == isMember)
            return;
        if (isMember)
            record_administration::addNestedGroup(*groupRecord, *record);
        else
            record_administration::removeNestedGroup(*groupRecord, *record);
        break;
    }
    // These kinds cannot be members. Naming them instead of using a default lets the compiler warn
    // when a new kind is not handled.
    case Account::Kind::guest:
    case Account::Kind::invalid:
        return;
    }
    // The results of the writes are not looked at; the list is loaded again instead of being
    // edited by hand.
    group->loadMembers();
}

} // namespace pane
