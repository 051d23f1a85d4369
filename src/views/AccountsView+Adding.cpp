// The add buttons, the progress rows, the space check and the add sheets.

#include "views/AccountsView.h"

#include "accounts/AccountsController.h"
#include "foundation/ByteCount.h"
#include "foundation/Localized.h"
#include "platform-sheets/AddAccountSheets.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"
#include "views/ButtonLabel.h"

namespace pane {

using namespace ui;

namespace {
constexpr const char* addingUser = "Adding user…";
constexpr const char* addingUserComment =
    "Status text next to progress indicator when adding a user account.";
constexpr const char* addingGroup = "Adding group…";
constexpr const char* addingGroupComment =
    "Status text next to progress indicator when adding a group account.";
constexpr const char* addingAccount = "Adding account…";
constexpr const char* addingAccountComment =
    "Status text next to progress indicator when adding either a user or a group account.";
} // namespace

// Takes text that is already localized, hence Verbatim. Callers add the id that fixes the row's
// place among its siblings.
Element AccountsView::progressRow(const std::string& status) {
    return HStack({ProgressView().controlSize(ControlSize::small),
                   Verbatim(" " + status).font(Font::body).foregroundColor(Color::secondary)},
                  Alignment::center)
        .identifier("adding-progress");
}

Element AccountsView::addUserButton() {
    // The button holds the view weakly, so a press after the view has gone does nothing. The space
    // check runs inside the authenticated action, not at the press itself.
    return Button(Verbatim(buttonLabel("Add User…")),
                  [weak = weak_from_this()] {
                      if (auto self = weak.lock())
                          authenticateThen(self->environment().withCurrentWindow, weak,
                                           [view = self.get()] { view->showAddUserSheetIfSpaceAllows(); });
                  })
        .disabled(accountsController.createLocalUserManaged.get())
        .help(accountsController.createLocalUserHelp.get())
        .id("add-user");
}

Element AccountsView::addGroupButton() {
    return Button(Verbatim(buttonLabel("Add Group…")),
                  [weak = weak_from_this()] {
                      if (auto self = weak.lock())
                          authenticateThen(self->environment().withCurrentWindow, weak,
                                           [view = self.get()] { view->showAddGroupSheet.set(true); });
                  })
        .id("add-group");
}

// The progress row comes and goes with the count, so each child has an id. Without ids the button
// would move from second to third child when an addition starts, and its path, which is its
// identity, would change with it.
Element AccountsView::addUserRow() {
    std::vector<Element> items;
    if (pendingTransaction.userAdditionCount.get() >= 1)
        items.push_back(progressRow(localized(addingUser, addingUserComment)).id("progress"));
    items.push_back(Spacer().id("spacer"));
    items.push_back(addUserButton());
    return HStack(std::move(items), Alignment::firstTextBaseline).id("add-user-row");
}

Element AccountsView::addGroupRow() {
    std::vector<Element> items;
    if (pendingTransaction.groupAdditionCount.get() >= 1)
        items.push_back(progressRow(localized(addingGroup, addingGroupComment)).id("progress"));
    items.push_back(Spacer().id("spacer"));
    items.push_back(addGroupButton());
    return HStack(std::move(items), Alignment::firstTextBaseline).id("add-group-row");
}

Element AccountsView::addAccountsRow() {
    std::vector<Element> items;
    // One row stands for both kinds: with one user and one group being added it still shows a
    // single neutral text, not two.
    if (pendingTransaction.userAdditionCount.get() >= 1 || pendingTransaction.groupAdditionCount.get() >= 1)
        items.push_back(progressRow(localized(addingAccount, addingAccountComment)).id("progress"));
    items.push_back(Spacer().id("spacer"));
    items.push_back(addGroupButton());
    items.push_back(addUserButton());
    return HStack(std::move(items), Alignment::firstTextBaseline).id("add-accounts-row");
}

// Opens the add sheet only when the controller reports 0 bytes missing; otherwise the alert takes
// its place and the sheet flag stays untouched.
void AccountsView::showAddUserSheetIfSpaceAllows() {
    const std::int64_t missing = accountsController.additionalSpaceNeededForNewUser();
    if (missing != 0) {
        // Set before the flag, so that the alert has its size to show by the time it is asked for.
        additionalDiskSpaceNeeded.set(formatByteCount(missing));
        showInsufficientDiskSpaceAlert.set(true);
        return;
    }
    showAddUserSheet.set(true);
}

// Begins a pending addition at most once until its completion, however often the sheet reports.
// For reports of 0, 0 and 0.5, the first sets counted and begins, the second is stopped by
// counted, and the third is not 0.
void AccountsView::accountCreationProgress(double progress, AccountType kind,
                                           const std::shared_ptr<Addition>& addition) {
    // Only 0 means the sheet has started to create the account (a NaN is not 0).
    if (progress != 0.0 || !addition || addition->counted)
        return;
    addition->counted = true;
    pendingTransaction.begin(PendingTransactionModel::Operation::addition, kind);
}

// Ends the count whether or not the creation succeeded, since a failed one is no longer pending
// either. The kind must be the one given to begin().
void AccountsView::accountCreationCompleted(bool, const DirectoryRecordRef&, AccountType kind,
                                            const std::shared_ptr<Addition>& addition) {
    // A sheet that ends before creating anything has nothing counted to end.
    if (!addition || !addition->counted)
        return;
    // Clearing the mark makes a second completion harmless, and lets a later report of 0 with the
    // same Addition count anew.
    addition->counted = false;
    pendingTransaction.end(PendingTransactionModel::Operation::addition, kind);
}

// Gives no message until a size has been stored. The size is already formatted text, so it goes
// into the sentence as it is.
std::optional<std::string> AccountsView::diskSpaceAlertMessage() const {
    const auto needed = additionalDiskSpaceNeeded.get();
    if (!needed)
        return std::nullopt;
    return localizedFormat(
        "To create new user account, you need an additional %@ of free disk space. Try emptying "
        "the Trash or deleting other files on your disk, then create new user account.",
        "Alert info text. Param is localized byte count string.", *needed);
}

// Wraps the section in the user sheet and then the group sheet, and returns the one element that
// carries both. Progress and completion of a sheet share one Addition, which is how the completion
// knows whether anything was counted.
Element AccountsView::attachAddSheets(Element section) {
    std::weak_ptr<AccountsView> weak = weak_from_this();
    // The sheets report on the main queue; their reports are handled in a later turn of it all the same.
    auto progress = [weak](AccountType kind, std::shared_ptr<Addition> addition) {
        return [weak, kind, addition](double value) {
            // A report of 0 has to be handled before its completion: the other way round, the
            // completion would find nothing counted, and the 0 would then begin a count left
            // without its end.
            Scheduler::main().async([weak, kind, addition, value] {
                if (auto self = weak.lock())
                    self->accountCreationProgress(value, kind, addition);
            });
        };
    };
    auto completed = [weak](AccountType kind, std::shared_ptr<Addition> addition) {
        return [weak, kind, addition](bool success, DirectoryRecordRef record) {
            Scheduler::main().async([weak, kind, addition, success, record] {
                if (auto self = weak.lock())
                    self->accountCreationCompleted(success, record, kind, addition);
            });
        };
    };

    // The options hold the cached administrator's password: made only for a sheet about to open.
    AddUserOptions options;
    // While the flag is false the sheet is given default options. Reading the flag in a render
    // also makes its change bring a new render, which fills them in.
    if (showAddUserSheet.get())
        options = accountsController.accountOptions();
    auto userAddition = std::make_shared<Addition>();
    auto userCompleted = completed(AccountType::user, userAddition);
    // The small lambda passes the sheet's user record on as the general record type that the
    // shared completion handler takes.
    section = addUserSheet(
        section, bind(showAddUserSheet), {}, std::move(options), progress(AccountType::user, userAddition),
        [userCompleted](bool success, UserRecordRef record) { userCompleted(success, record); });

    // A separate Addition from the user sheet's, so a user creation already counted does not keep
    // a group creation from being counted.
    auto groupAddition = std::make_shared<Addition>();
    auto groupCompleted = completed(AccountType::group, groupAddition);
    return addGroupSheet(
        section, bind(showAddGroupSheet), {}, progress(AccountType::group, groupAddition),
        [groupCompleted](bool success, GroupRecordRef record) { groupCompleted(success, record); });
}

} // namespace pane
