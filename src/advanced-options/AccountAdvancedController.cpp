/*
 * Keeps the edit model usable between a load and a save: it checks names as they are assigned,
 * maintains the group table and manages the shell and row lists. Assigning a name field runs an
 * action that compares the value with the previous one and, if it is refused, queues the old value
 * to be put back. The group query started at construction refills two maps, which loading uses to
 * show a group's name and saving to find its ID. Row operations touch the live lists and leave the
 * cached ones as the baseline for saving. resetInfo empties both before a load.
 */
#include "advanced-options/AccountAdvancedController.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/IdentityQueries.h"
#include "platform/LoginShells.h"
#include "platform/SystemBeep.h"

namespace pane {

std::int64_t AccountAdvancedController::nextAliasID = -1;

namespace {
constexpr const char* internalFolder = "/VelmoraInternal";

// Tests start each editing cycle's alias numbering afresh.
const SharedStateReset aliasIDReset{[] { AccountAdvancedController::nextAliasID = -1; }};

std::string textOrMarker(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}
} // namespace

AccountAdvancedController::AccountAdvancedController()
    : userName(std::string(), &registrar_,
               [this] {
                   // The check comes first because it needs the old value. If "jo" becomes a
                   // refused "j o", the check gets "jo", then the last value becomes "j o", and
                   // the queued put-back assigns "jo" again.
                   validateUserName(lastUserName_);
                   lastUserName_ = userName.peek();
               }),
      groupName(std::string(), &registrar_,
                [this] {
                    validateGroupName(lastGroupName_);
                    lastGroupName_ = groupName.peek();
                }),
      fullName(std::string(), &registrar_, [this] {
          validateFullName(lastFullName_);
          lastFullName_ = fullName.peek();
      }) {
    showAuthAuthority.set(file_manager::existsAndIsFolder(internalFolder));
    groupQuery_ = GroupIdentityQuery::create();
    // Without a query the maps stay empty: groups show as numbers, and saving looks names up by
    // its own query.
    if (!groupQuery_)
        return;
    // The controller lives as long as the query reports.
    groupQuery_->start([this](int event, const std::optional<IdentityQueryError>& error) {
        groupQueryDidChange(event, error);
    });
}

AccountAdvancedController::~AccountAdvancedController() = default;

// The local group table.

void AccountAdvancedController::groupQueryDidChange(int event,
                                                    const std::optional<IdentityQueryError>& error) {
    // After an error the maps keep their last contents.
    if (error) {
        logError(fmt::format("Could not lookup group: error domain {}, code {}, {}.",
                             textOrMarker(error->domain), error->code, textOrMarker(error->description)));
        return;
    }
    if (event == identity_event::resultsAdded || event == identity_event::resultsChanged ||
        event == identity_event::resultsRemoved)
        rebuildGroupMaps();
}

void AccountAdvancedController::rebuildGroupMaps() {
    const auto results = groupQuery_ ? groupQuery_->results() : std::nullopt;
    // Checked before clearing, so missing results do not wipe a table that is still usable.
    if (!results)
        return;
    gidToName.clear();
    nameToGID.clear();
    for (const auto& identity : *results) {
        // An identity without a short name has nothing to enter.
        if (!identity.shortName)
            continue;
        const auto id = static_cast<std::int64_t>(identity.gid);
        gidToName[id] = *identity.shortName;
        // If IDs 20 and 501 share a name, both keep their entry by ID, but the name leads to
        // whichever came last.
        nameToGID[*identity.shortName] = id;
    }
}

// Name checks.

namespace {
// Beeps, and puts the old value back after the current main-queue work, but only
// while the field still holds the refused one.
template <typename Field>
void putBack(Field& field, bool& restoring, const std::string& refused, const std::string& oldValue) {
    system_beep::beep();
    // The two strings must be copied: oldValue refers to the last-value member, which the field's
    // action overwrites as soon as the check returns. The field and the flag may be references
    // because the controller lives as long as the process.
    Task::onMain([&field, &restoring, refused, oldValue] {
        // Further typing or a new load may have replaced the refused value by now, and that newer
        // value must not be lost.
        if (field.peek() != refused)
            return;
        // Setting the field runs its check again; the flag makes that check return, so an old
        // value that is itself invalid cannot start another round.
        restoring = true;
        field.set(oldValue);
        restoring = false;
    });
}
} // namespace

void AccountAdvancedController::validateUserName(const std::string& oldValue) {
    const auto& value = userName.peek();
    // Assigning the same text again passes without a beep, even if the text is not valid.
    if (restoring_ || value == oldValue || AccountAdministration::isValidUnixName(value))
        return;
    putBack(userName, restoring_, value, oldValue);
}

void AccountAdvancedController::validateGroupName(const std::string& oldValue) {
    const auto& value = groupName.peek();
    if (restoring_ || value == oldValue || AccountAdministration::isValidUnixName(value))
        return;
    putBack(groupName, restoring_, value, oldValue);
}

void AccountAdvancedController::validateFullName(const std::string& oldValue) {
    const auto& value = fullName.peek();
    if (restoring_ || value == oldValue || AccountAdministration::isValidFullName(value))
        return;
    putBack(fullName, restoring_, value, oldValue);
}

// Shells.

const std::vector<Shell>& AccountAdvancedController::defaultShells() {
    // Tests whether the list was read, not whether it has entries, so an empty system list is not
    // read again.
    if (!defaultShells_) {
        defaultShells_.emplace();
        for (const auto& path : login_shells::validShells())
            defaultShells_->push_back(Shell{path, path});
    }
    return *defaultShells_;
}

void AccountAdvancedController::setLoginShell(const std::string& path) {
    const auto& choices = shells.peek();
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const Shell& s) { return s.path == path; });
    if (found != choices.end()) {
        loginShell.set(Shell{found->id, path});
        return;
    }
    // A record may use a shell outside the system's list. Adding it keeps the selection equal to
    // the record, so saving does not change the shell. The default list is untouched.
    const Shell added{path, path};
    shells.modify([&](std::vector<Shell>& list) { list.push_back(added); });
    loginShell.set(added);
}

// Rows.

UUID AccountAdvancedController::addVelmoraID() {
    auto row = std::make_shared<VelmoraID>(
        localized("name@example.com", "Placeholder for new Velmora Account email."));
    // Taken before the row is moved into the list, which leaves the local pointer null.
    const auto id = row->id;
    velmoraIDs.modify([&](auto& list) { list.push_back(std::move(row)); });
    return id;
}

// The baseline keeps the removed rows, which is how saving finds out what to remove. Unknown ids
// are ignored.
void AccountAdvancedController::removeVelmoraIDs(const std::set<UUID>& ids) {
    velmoraIDs.modify(
        [&](auto& list) { std::erase_if(list, [&](const auto& row) { return ids.contains(row->id); }); });
}

std::int64_t AccountAdvancedController::addAlias() {
    auto alias = std::make_shared<Alias>(nextAliasID, localized("New Alias", "Label for new alias."));
    // Counts down, so added rows get -1, then -2. The negative sign tells saveAliases to add the
    // value instead of changing a stored one.
    --nextAliasID;
    const auto id = alias->id;
    aliases.modify([&](auto& list) { list.push_back(std::move(alias)); });
    return id;
}

void AccountAdvancedController::removeAliases(const std::set<std::int64_t>& ids) {
    aliases.modify(
        [&](auto& list) { std::erase_if(list, [&](const auto& alias) { return ids.contains(alias->id); }); });
}

void AccountAdvancedController::resetInfo() {
    uid.set(0);
    gid.set(0);
    userName.set("");
    groupName.set("");
    fullName.set("");
    // Uses the shell list left by an earlier load; before the first load it is empty and no shell
    // is selected.
    const auto& choices = shells.peek();
    loginShell.set(choices.empty() ? std::nullopt : std::optional<Shell>(choices.front()));
    homeDirectory.set("");
    uuid.set("");
    authAuthority.set("");
    velmoraIDs.modify([](auto& list) { list.clear(); });
    // Must go together with the live list: a baseline left behind would make the next save treat
    // another account's names as removed.
    cachedVelmoraIDs.clear();
    aliases.modify([](auto& list) { list.clear(); });
    cachedAliases.clear();
}

} // namespace pane
