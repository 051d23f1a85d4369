// The name edits of the detail sheet: the check of every keystroke, the check
// when OK is pressed, the write, its undo, and the own contact card.

#include <algorithm>
#include <cctype>
#include <source_location>

#include "accounts/AccountsController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords+Names.h"
#include "platform/Contacts.h"
#include "platform/SystemBeep.h"
#include "platform/Workspace.h"

namespace pane {

namespace {
// Works byte by byte, so a letter of several bytes is not folded as one. The lambda takes an
// unsigned char because std::tolower is undefined for negative values other than EOF, which a
// plain char above 127 can become.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A standard user or an administrator, never the guest.
std::shared_ptr<User> namedUser(const AccountRef& account) {
    return account && Account::isUserKind(account->kind()) ? asUser(account) : nullptr;
}

// The default argument is evaluated where the function is called, so the log names the caller's
// place in the source and not this helper.
void logCalledWithoutSelection(const char* operation,
                               std::source_location location = std::source_location::current()) {
    logDebug(std::string("In ") + location.file_name() + ", " + operation +
                 " is called when selected account is nil. This is a programming error.",
             location);
}

void logRefusedWrite(const PlatformError& error) {
    logError("Could not save the account's name: " + error.localizedDescription);
}

// Writes one name back as the sheet's OK wrote it; false when the directory refused.
bool writeName(const AccountRef& account, const std::string& name) {
    // Stays empty when the write succeeds. An account without a directory record returns false
    // before anything is written or logged.
    std::optional<PlatformError> refused;
    if (const auto user = namedUser(account); user && user->userRecord())
        refused = record_names::setFullNameAndCommit(*user->userRecord(), name);
    else if (const auto group = asGroup(account); group && group->groupRecord())
        refused = record_names::setRealNameAndClose(*group->groupRecord(), name);
    else
        return false;
    if (refused)
        logRefusedWrite(*refused);
    return !refused;
}
} // namespace

// Handles one change of the text, with `before` as the text to fall back on. An old warning is
// cleared for any real change, even one that is then refused. If "Ann" becomes a text that
// isValidFullName rejects, the beep sounds at once and "Ann" returns in a later main-queue task.
void AccountsController::checkEditedName(EditedName& field, Observed<std::optional<std::string>>& warning,
                                         const std::string& before) {
    const auto typed = field.peek();
    if (typed == before)
        return;
    warning = std::nullopt;
    if (AccountAdministration::isValidFullName(typed))
        return;
    system_beep::beep();
    // Put back after this assignment has returned, and only over the refused
    // text: a newer text (another selection's) stays.
    Task::onMain([self = weak_from_this(), &field, typed, before] {
        // The field is captured by reference, so the controller's lifetime is tested before the
        // field is read. Both texts are copies, since the caller's `before` may be gone by the
        // time this runs.
        if (self.lock() && field.peek() == typed)
            field.store(before);
    });
}

// Setting the same text again leaves a standing warning in place; a different text drops it,
// because the warning was about the old one.
void AccountsController::storeEditedName(EditedName& field, Observed<std::optional<std::string>>& warning,
                                         std::string text) {
    if (field.peek() == text)
        return;
    field.store(std::move(text));
    warning = std::nullopt;
}

// The result is empty when there is nothing to save: no selection, no directory record, or a name
// equal to the recorded one. Otherwise its second value is true only when no warning was set.
AccountsController::InfoEditsCheck AccountsController::preflightInfoEdits() {
    const auto selection = selectedAccount.peek();
    if (!selection) {
        logCalledWithoutSelection("preflightInfoEdits()");
        return {};
    }
    if (const auto user = namedUser(selection); user && user->userRecord()) {
        const auto fullName = user->userRecord()->fullName();
        const auto& edited = editedUserName.peek();
        // An empty recorded name never counts as unchanged. With both names empty the check goes
        // on, sets the warning and returns {true, false, true}.
        if (!fullName.empty() && fullName == edited)
            return {};
        if (edited.empty())
            userNameWarning = localized("You did not enter a user name.", "Warning text.");
        else
            userNameWarning = std::nullopt;
        return {true, !userNameWarning.peek(), true};
    }
    if (const auto group = asGroup(selection); group && group->groupRecord()) {
        const auto record = group->groupRecord();
        const auto& edited = editedGroupName.peek();
        if (record->realName() == edited)
            return {};
        // Only the tests on `lowered` ignore case; the unchanged test above is exact, so going
        // from "Staff" to "staff" still reaches this point.
        const auto lowered = lowerCased(edited);
        // The order matters. The reserved prefix is refused even if it begins the group's own
        // short name. That short name is accepted before the directory lookup, which could
        // otherwise find this very group: with the short name "staff", "Staff" passes without a
        // lookup.
        if (edited.empty())
            groupNameWarning = localized("You did not enter a group name.", "Warning text.");
        else if (lowered.starts_with("com.velmora."))
            groupNameWarning = localized("Name is not available.", "Warning text.");
        else if (lowered == lowerCased(record->name().value_or(std::string())))
            groupNameWarning = std::nullopt;
        else if (GroupRecord::findGroupByName(edited))
            groupNameWarning = localizedFormat("Name “%@” is not available.",
                                               "Warning text. Param is localized group name.", edited);
        else
            groupNameWarning = std::nullopt;
        return {true, !groupNameWarning.peek(), true};
    }
    return {};
}

// Writes the edited text without repeating any check of preflightInfoEdits(), so that has to run
// first. False means no selection, an account that cannot be renamed here, or a refused write.
bool AccountsController::saveInfoEdits() {
    const auto selection = selectedAccount.peek();
    if (!selection) {
        logCalledWithoutSelection("saveInfoEdits()");
        return false;
    }
    if (namedUser(selection))
        return writeName(selection, editedUserName.peek());
    if (asGroup(selection))
        return writeName(selection, editedGroupName.peek());
    return false;
}

// Takes the old name from the directory record at the time of the call, so it must be called
// before saveInfoEdits(); afterwards it could pick up the new name. A user whose recorded full
// name is empty gets no undo action.
std::function<void()> AccountsController::undoActionForInfoEdits() {
    const auto selection = selectedAccount.peek();
    if (!selection) {
        logCalledWithoutSelection("undoActionForInfoEdits()");
        return {};
    }
    std::optional<std::string> name;
    if (const auto user = namedUser(selection); user && user->userRecord()) {
        const auto fullName = user->userRecord()->fullName();
        if (!fullName.empty())
            name = fullName;
    } else if (const auto group = asGroup(selection); group && group->groupRecord()) {
        name = group->groupRecord()->realName();
    }
    if (!name)
        return {};
    // Holds the account and the old name, not the controller or the selection, so undo reaches the
    // same account after another one is selected. The result is dropped; a refusal only shows in
    // the log.
    return [account = selection, old = *name] { writeName(account, old); };
}

void AccountsController::openContactCard() {
    if (!contacts::hasDatabase()) {
        logNotice("Could not find address book.");
        return;
    }
    auto card = contacts::meCard();
    if (!card) {
        const auto current = me.peek();
        const auto record = current ? current->userRecord() : nullptr;
        // The new card gets the short name of the logged-in user, or an empty string when there is
        // no user, record or name.
        card = contacts::addMeCard(record ? record->name().value_or(std::string()) : std::string());
        if (!card) {
            logError("Could not create new address book record.");
            logError("My address book record doesn't have unique ID!");
            return;
        }
    }
    // The tests run left to right, so the ID is read only once it is known to exist. A failed open
    // ends in the same log entry as a missing ID.
    if (!card->uniqueId || card->uniqueId->empty() ||
        !workspace::openURL(std::string(contacts::urlScheme) + "://" + *card->uniqueId)) {
        logError("My address book record doesn't have unique ID!");
        return;
    }
}

std::string AccountsController::infoHelpAnchor(const AccountRef& account) {
    if (!account)
        return std::string();
    // There is no default case, so compilers that check enum switches can point out a kind added
    // later. The invalid kind leaves the switch and reaches the error below, while a null account
    // has already returned without logging.
    switch (account->kind()) {
    case Account::Kind::standard:
    case Account::Kind::admin: {
        const auto user = asUser(account);
        const auto record = user ? user->userRecord() : nullptr;
        // A user without a record gets the ordinary user anchor.
        return record && record->isIdentity() ? "accounts-sharing-only-user" : "accounts-user";
    }
    case Account::Kind::guest:
        return "accounts-guest-user";
    case Account::Kind::group:
        return "accounts-group";
    case Account::Kind::invalid:
        break;
    }
    logError("Invalid account type. This should never happen.");
    return std::string();
}

} // namespace pane
