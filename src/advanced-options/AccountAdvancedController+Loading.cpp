// Loading an account's advanced attributes into the edit model.

#include "advanced-options/AccountAdvancedController.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/IdentityQueries.h"
#include "shared/Authentication.h"

namespace pane {

// The old fields are cleared before the kind is looked at, so a null or invalid account leaves no
// attributes of the previous one in the lists. The load only appends to aliases and linked names
// and relies on this.
void AccountAdvancedController::loadInfo(const AccountRef& loaded) {
    resetInfo();
    account = loaded;
    // Raised even when no account follows, so linked names still on their way fail the check in
    // appendLoadedVelmoraID. If load 4 is running and this makes the count 5, a name tagged 4 is
    // dropped.
    ++loadGeneration_;
    if (!loaded)
        return;
    switch (loaded->kind()) {
    case Account::Kind::standard:
    case Account::Kind::admin:
    case Account::Kind::guest:
        // The cast gives null for a record of another type, which loadUser reports as recordExists
        // false.
        loadUser(std::dynamic_pointer_cast<const UserRecord>(loaded->record()));
        return;
    case Account::Kind::group:
        loadGroup(std::dynamic_pointer_cast<const GroupRecord>(loaded->record()));
        return;
    case Account::Kind::invalid:
        break;
    }
    logInfo("Invalid account: " + loaded->description() + ".");
}

void AccountAdvancedController::loadUser(const UserRecordRef& record) {
    if (!record) {
        recordExists.set(false);
        return;
    }
    recordExists.set(true);
    uid.set(record->userID());
    gid.set(record->groupID());
    const auto group = gidToName.find(gid.peek());
    // A group missing from the table is shown by its number: 20 becomes "20", which
    // resolveGroupName reads back as 20, so an untouched field changes nothing on save.
    groupName.set(group != gidToName.end() ? group->second : std::to_string(gid.peek()));
    userName.set(record->name().value_or(std::string()));
    originalFullName.set(record->fullName());
    fullName.set(originalFullName.peek());
    // Must come before setLoginShell, which searches this list and appends the record's shell when
    // it is missing.
    shells.set(defaultShells());
    setLoginShell(record->shell());
    homeDirectory.set(record->homeDirectory());
    uuid.set(record->generatedUID().value_or(std::string()));
    const auto& unlocked = Authentication::unlockUserName;
    allowEditingUserName.set(!(unlocked && (*unlocked == userName.peek() || *unlocked == fullName.peek())));
    authAuthority.set(record->authenticationAuthority().value_or(std::string()));
    const auto current = UserRecord::currentUser();
    isEditingCurrentUser.set(current && current->userID() == record->userID());
    // What the lookup needs is taken here, on the main queue.
    const bool editingCurrentUser = isEditingCurrentUser.peek();
    auto identity = editingCurrentUser ? nullptr : record->identityRef();
    const auto load = loadGeneration_;
    Scheduler::global(Priority::defaultPriority).async([identity, editingCurrentUser, load] {
        loadVelmoraIDs(identity, editingCurrentUser, load);
    });
    loadAliases(*record);
    // The count can restart because resetInfo emptied the alias list, so no row holds a negative
    // id yet.
    nextAliasID = -1;
}

void AccountAdvancedController::loadAliases(const UserRecord& record) {
    const auto names = record.attributeForType(recordNameAttribute, true);
    if (!names || names->empty())
        return;
    // The first value is the account name itself, edited through userName, so only the later ones
    // become aliases.
    for (auto entry = names->begin() + 1; entry != names->end(); ++entry) {
        aliases.modify([&](auto& list) {
            list.push_back(std::make_shared<Alias>(entry->attributeValueID, entry->attributeValue));
        });
        // A second object, not the same pointer: editing a shared row would change the baseline
        // too, and saveAliases would see no difference.
        cachedAliases.push_back(std::make_shared<Alias>(entry->attributeValueID, entry->attributeValue));
    }
}

void AccountAdvancedController::loadGroup(const GroupRecordRef& record) {
    if (!record) {
        recordExists.set(false);
        return;
    }
    recordExists.set(true);
    groupName.set(record->name().value_or(std::string()));
    gid.set(record->gid());
    uuid.set(record->generatedUID().value_or(std::string()));
}

// On a global queue: reads only what the load handed it.
void AccountAdvancedController::loadVelmoraIDs(const std::shared_ptr<LinkedNamesIdentity>& identity,
                                               bool editingCurrentUser, std::uint64_t load) {
    std::optional<std::vector<std::string>> names;
    if (editingCurrentUser)
        names = identity_queries::linkedNamesOfCurrentUser();
    else if (identity)
        names = identity_queries::linkedNames(*identity);
    if (!names)
        return;
    for (const auto& email : *names)
        Scheduler::main().async([email, load] { shared().appendLoadedVelmoraID(email, load); });
}

void AccountAdvancedController::appendLoadedVelmoraID(const std::string& email, std::uint64_t load) {
    // Names of an earlier load belong to another account.
    if (load != loadGeneration_)
        return;
    // Live list and baseline grow together, so a save made before all names have arrived does not
    // take the late ones for removals.
    velmoraIDs.modify([&](auto& list) { list.push_back(std::make_shared<VelmoraID>(email)); });
    cachedVelmoraIDs.push_back(std::make_shared<VelmoraID>(email));
}

} // namespace pane
