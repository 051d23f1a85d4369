// Saving the edits of an advanced-options sheet, in the record's fixed order.

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "advanced-options/AccountAdvancedController.h"
#include "core/AccountsCache.h"
#include "core/SharedPointsManager.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/IdentityQueries.h"
#include "platform/Scripting.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
// A home folder as saving compares it: without one trailing "/".
std::string comparisonForm(std::string path) {
    // "/Users/jo/" and "/Users/jo" compare equal, so a slash typed at the end is no move. The root
    // "/" becomes the empty string.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

bool isUserKind(Account::Kind kind) {
    return kind == Account::Kind::standard || kind == Account::Kind::admin || kind == Account::Kind::guest;
}

// A write the record refused is logged; the save goes on.
bool accepted(const std::optional<PlatformError>& error, const char* write) {
    if (!error)
        return true;
    logError(fmt::format("Could not {}: {} ({}).", write, error->localizedDescription, error->code));
    return false;
}

std::string textOrNull(const std::optional<std::string>& text) {
    return text ? *text : std::string("NULL");
}

// The cache follows a rename or a new ID after the save has returned.
void onMainLater(Work work) {
    Task::onMain(std::move(work), Priority::userInitiated);
}

// Only plain digits count. "-5", "+5" or " 20" are looked up as group names instead, and so is the
// empty text.
bool isNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

// Decides whether the coming save ends in a restart. It has to run before saveInfo, which writes
// the new home folder to the record and then lets go of the account, leaving nothing to compare.
void AccountAdvancedController::preflight() {
    if (!account) {
        logError("account os nil.");
        return;
    }
    if (!isUserKind(account->kind())) {
        // Clears an answer left from an earlier user's sheet, since a group has no home folder to
        // move.
        requiresRestart = false;
        return;
    }
    const auto record = std::dynamic_pointer_cast<const UserRecord>(account->record());
    if (!record)
        return;
    const bool moved = comparisonForm(record->homeDirectory()) != comparisonForm(homeDirectory.peek());
    requiresRestart = moved && isEditingCurrentUser.peek();
}

void AccountAdvancedController::saveInfo() {
    if (!account)
        return;
    if (isUserKind(account->kind())) {
        if (const auto record = std::dynamic_pointer_cast<const UserRecord>(account->record()))
            saveUser(*record);
    } else if (account->kind() == Account::Kind::group) {
        if (const auto record = std::dynamic_pointer_cast<const GroupRecord>(account->record()))
            saveGroup(*record);
    }
    // Ends the edit: a second saveInfo without a new load finds no account and returns at once.
    account = nullptr;
}

// Compares each field with the record and writes only what differs. A refused write does not stop
// the later ones. The user attributes are committed together in the middle; linked names and
// aliases follow with their own store steps.
void AccountAdvancedController::saveUser(const UserRecord& record) {
    // Belongs to one save. A refused home folder or a refused commit sets it, and saveVelmoraIDs
    // reads it at the end.
    restartRefused_ = false;
    const auto oldUID = record.userID();
    // The cache moves only after the record took the new ID. The ID is copied into the work
    // because the field may already hold another account's value when the work runs.
    if (oldUID != uid.peek() && accepted(record.setUserID(uid.peek()), "change the user ID"))
        onMainLater([oldUID, newUID = uid.peek()] { AccountsCache::shared().moveUser(oldUID, newUID); });

    const auto oldGID = record.groupID();
    // Text that resolves to no group gives no value, and the primary group stays as it was.
    if (const auto resolved = resolveGroupName(groupName.peek()); resolved && *resolved != oldGID)
        accepted(record.setGroupID(*resolved), "change the primary group");

    if (const auto& shell = loginShell.peek(); shell && record.shell() != shell->path)
        accepted(record.setShell(shell->path), "change the login shell");

    // Both steps take something away that has to come back after the commit: the public share
    // point and the administrator rights. The two results remember which.
    const bool moved = saveHomeDirectory(record);
    const bool wasAdministrator = saveUserName(record);

    if (record.fullName() != fullName.peek()) {
        if (AccountAdministration::isValidFullName(fullName.peek()))
            accepted(record.setFullName(fullName.peek()), "change the full name");
        else
            logError("The full name is not valid; it is not saved.");
    }
    // A refused commit means the moved home folder is not stored, so the restart that depends on
    // it is called off.
    if (!accepted(record.commitChanges(), "commit the user record"))
        restartRefused_ = true;
    if (moved)
        SharedPointsManager::sharedManager().addPublicSharePointForUser(record);
    // Depends on the rights held before, not on the rename's success, so a refused name does not
    // cost the user the administrator rights.
    if (wasAdministrator)
        accepted(record.setAdministrator(true), "make the user an administrator again");
    saveVelmoraIDs(record);
    saveAliases(record);
}

// Returns true once a move was tried, even if the record refused the folder. The share point has
// been removed by then, and saveUser must add it again in both cases.
bool AccountAdvancedController::saveHomeDirectory(const UserRecord& record) {
    const auto home = comparisonForm(homeDirectory.peek());
    if (comparisonForm(record.homeDirectory()) == home)
        return false;
    auto& sharePoints = SharedPointsManager::sharedManager();
    // Done while the record still names the old folder.
    sharePoints.removePublicSharePointForUser(record);
    if (!accepted(record.setHomeDirectory(home), "change the home folder"))
        restartRefused_ = true;
    sharePoints.updatePublicSharePointNameForUser(record);
    accepted(record.deleteHTTPConfig(), "remove the web-sharing configuration");
    accepted(record.createHTTPConfig(), "make the web-sharing configuration");
    return true;
}

// True when the user was an administrator before the rename.
bool AccountAdvancedController::saveUserName(const UserRecord& record) {
    const auto oldName = record.name().value_or(std::string());
    const auto& newName = userName.peek();
    if (oldName == newName)
        return false;
    // An empty name would leave the record without one.
    if (newName.empty() || !AccountAdministration::isValidUnixName(newName)) {
        logError("The account name is empty or not valid; it is not saved.");
        return false;
    }
    accepted(record.deleteHTTPConfig(), "remove the web-sharing configuration");
    // Read before the rights are taken, since afterwards the answer would be false. They are taken
    // under the old name and given back by saveUser after the commit.
    const bool wasAdministrator = record.isDirectAdministrator();
    if (wasAdministrator)
        accepted(record.setAdministrator(false), "take the administrator rights for the rename");
    // The capture copies the string although newName is a reference into the field, so later edits
    // do not reach the cache work. The old name is needed to find the cached user.
    if (accepted(record.setName(newName), "change the account name"))
        onMainLater([oldName, newName] {
            auto& cache = AccountsCache::shared();
            cache.setUser(cache.user(oldName), newName);
        });
    // Also runs after a refused rename, because the configuration was already removed above.
    accepted(record.createHTTPConfig(), "make the web-sharing configuration");
    return wasAdministrator;
}

// Tries digits first, then the local table, then a query. "20" gives 20 without any lookup, so a
// group whose name is all digits cannot be reached by name. No value means the caller leaves the
// group alone.
std::optional<std::int64_t> AccountAdvancedController::resolveGroupName(const std::string& text) const {
    if (isNumber(text)) {
        std::int64_t value = 0;
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Digits beyond the 64-bit range are refused rather than wrapped: 9223372036854775808 is
        // one too large and gives no value.
        if (problem != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    if (const auto known = nameToGID.find(text); known != nameToGID.end())
        return known->second;
    const auto outcome = identity_queries::findGroupsNamed(text);
    if (!outcome.created)
        return std::nullopt;
    // A query can be made and still not run; that case is logged, while a name that is simply not
    // found stays silent.
    if (!outcome.executed) {
        if (const auto& error = outcome.error)
            logError(fmt::format("Could not execute identity query: domain {}, code {}, {}.",
                                 textOrNull(error->domain), error->code, textOrNull(error->description)));
        return std::nullopt;
    }
    if (!outcome.results || outcome.results->empty())
        return std::nullopt;
    // When several groups match, the first result decides.
    return static_cast<std::int64_t>(outcome.results->front().gid);
}

// Works out additions and removals against the loaded baseline, stages them on the identity and
// commits them on a global queue. It also carries the restart request, because that has to follow
// the commit.
void AccountAdvancedController::saveVelmoraIDs(const UserRecord& record) {
    const auto identity = record.identityRef();
    const bool restart = requiresRestart && !restartRefused_;
    // Without changes there is no commit to wait for, so the restart can be requested directly.
    // The comparison goes by email and order, not by row id.
    if (!identity || RowListEqual{}(velmoraIDs.peek(), cachedVelmoraIDs)) {
        if (restart)
            requestRestart();
        return;
    }
    std::vector<std::string> earlier;
    for (const auto& row : cachedVelmoraIDs)
        earlier.push_back(row->email.peek());
    for (const auto& row : velmoraIDs.peek()) {
        const auto& email = row->email.peek();
        // Each match crosses off one earlier name, so duplicates are counted. With a, b loaded and
        // b, c in the sheet, b is crossed off, c is added and a remains to be removed.
        if (const auto found = std::find(earlier.begin(), earlier.end(), email); found != earlier.end())
            earlier.erase(found);
        else if (!identity->addLinkedName(email))
            logError("Could not add a linked Velmora ID.");
    }
    for (const auto& email : earlier)
        if (!identity->removeLinkedName(email))
            logError("Could not remove a linked Velmora ID.");
    // The restart waits until the linked names are stored.
    Scheduler::global(Priority::defaultPriority)
        .async([identity, authorization = Authentication::authorization, restart] {
            // A failed commit is only logged, so the restart request follows either way.
            commitVelmoraIDChanges(identity, authorization);
            if (restart)
                Scheduler::main().async([] { shared().requestRestart(); });
        });
}

// Static, with everything passed in, because it runs off the main queue, where the controller's
// fields must not be read.
void AccountAdvancedController::commitVelmoraIDChanges(const std::shared_ptr<LinkedNamesIdentity>& identity,
                                                       const std::shared_ptr<Authorization>& authorization) {
    if (const auto error = identity->commit(authorization.get()))
        logError(fmt::format("Could not commit Velmora ID changes: error domain {}, code {}, {}.",
                             error->domain.value_or("(null)"), error->code,
                             error->description.value_or("(null)")));
}

void AccountAdvancedController::saveAliases(const UserRecord& record) {
    // Here the rows' ids count as well as their text.
    if (RowListEqual{}(aliases.peek(), cachedAliases))
        return;
    if (!record.open())
        return;
    // A copy to cross off from, so the baseline itself stays whole.
    std::vector<AliasRef> earlier = cachedAliases;
    // Rows are matched by id, not by position. With 5 "jo" and 7 "joe" loaded, and 5 "jon" and -1
    // "j" in the sheet, value 5 is changed, "j" is added and 7 is removed.
    for (const auto& alias : aliases.peek()) {
        const auto& value = alias->value.peek();
        if (alias->id < 0) {
            accepted(record.addValue(value, recordNameAttribute), "add an alias");
            continue;
        }
        const auto found = std::find_if(earlier.begin(), earlier.end(),
                                        [&](const AliasRef& e) { return e->id == alias->id; });
        if (found == earlier.end())
            continue;
        // The cast cannot meet a negative id, since those rows were handled above.
        if ((*found)->value.peek() != value)
            accepted(record.setValue(value, static_cast<std::uint32_t>(alias->id), recordNameAttribute),
                     "change an alias");
        // Crossed off whether or not the text changed, so what remains in the list was deleted in
        // the sheet.
        earlier.erase(found);
    }
    for (const auto& alias : earlier)
        accepted(record.removeValueID(static_cast<std::uint32_t>(alias->id), recordNameAttribute),
                 "remove an alias");
    accepted(record.close(), "store the aliases");
}

// Make, compile and execute build on one another: a failure in the first two is logged and ends
// the attempt.
void AccountAdvancedController::requestRestart() {
    auto script = Script::make(Script::restartSource());
    if (!script) {
        logError("Could not create restart script.");
        return;
    }
    ScriptErrorInfo error;
    if (!script->compile(error)) {
        logError("Could not compile restart script: " + error.value_or("(null)") + ".");
        return;
    }
    if (!script->execute(error))
        logError("There is an error while executing restart script: " + error.value_or("(null)"));
}

// All writes lie between open and close. A refused one is logged and the rest still go through.
void AccountAdvancedController::saveGroup(const GroupRecord& record) {
    if (!record.open())
        return;
    const auto oldName = record.name();
    const auto& newName = groupName.peek();
    // A record without a name counts as changed. The cache is then left alone, as there is no old
    // name to find the group by.
    if (!oldName || *oldName != newName) {
        if (newName.empty() || !AccountAdministration::isValidUnixName(newName))
            logError("The group name is empty or not valid; it is not saved.");
        else if (accepted(record.setRecordNameTo(newName), "change the group name") && oldName)
            onMainLater([old = *oldName, newName] {
                auto& cache = AccountsCache::shared();
                cache.setGroup(cache.group(old), newName);
            });
    }
    const auto oldGID = record.gid();
    if (oldGID != gid.peek() && accepted(record.setgid(gid.peek()), "change the group ID"))
        onMainLater([oldGID, newGID = gid.peek()] { AccountsCache::shared().moveGroup(oldGID, newGID); });
    if (const auto guid = record.generatedUID(); !guid || *guid != uuid.peek())
        accepted(record.setGeneratedUID(uuid.peek()), "change the group UUID");
    // Reached whatever was refused above, so an opened record does not stay open.
    accepted(record.close(), "store the group record");
}

} // namespace pane
