// The detail sheet's delete road: the administrator authenticates; a group is
// confirmed in an alert; a user passes the token-holder and device-location
// checks, whose errors the sheet shows, and then either gets the home-folder
// options sheet or is deleted at once.

#include "foundation/Localized.h"
#include "foundation/Scheduler.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"
#include "views/ButtonLabel.h"
#include "views/DetailView.h"
#include "views/HomeFolderOptionsSheet.h"

namespace pane {

using namespace ui;

namespace {

// The token holder's password sheet may report off the main queue.
void onMain(std::function<void()> work) {
    // On the main thread the work has finished before onMain returns; from another thread it is
    // queued and runs later. A caller must not count on either order.
    if (Scheduler::onMainThread())
        work();
    else
        Scheduler::main().async(std::move(work));
}

// No error gives nullopt. The alert's binding is true only while a value is stored, so a check
// that fails without an error ends the deletion with nothing on screen.
std::optional<std::string> descriptionOf(const std::optional<PlatformError>& error) {
    return error ? std::optional(error->localizedDescription) : std::nullopt;
}

} // namespace

// Needs a non-null account, since the kind is read at once; toolbarItems tests for that before
// calling. Pressing the button starts just the authentication, and deleteTapped then chooses
// between group and user.
Element DetailView::deleteButton(const AccountRef& shown) {
    auto& controller = accountsController;
    const bool user = Account::isUserKind(shown->kind());
    // A cancelled or failed prompt ends the road without a word.
    Element button = Button(Text(user ? "Delete User…" : "Delete Group…", "Button label."),
                            [this] {
                                authenticateThen(environment().withCurrentWindow, weak_from_this(),
                                                 [this] { deleteTapped(); });
                            })
                         .disabled(!controller.deleteButtonEnabled.get())
                         .help(controller.deleteButtonHelp.get())
                         .identifier("delete-account")
                         .id("delete-account");
    return deleteErrorAlert(std::move(button), shown);
}

// The message is a copy taken while the button is built, whereas the binding reads
// deleteAccountError each time it is asked. The later steps thus raise the alert merely by storing
// a description.
Element DetailView::deleteErrorAlert(Element button, const AccountRef& shown) {
    const auto error = deleteAccountError.get();
    // Shown while an error is stored; dismissing clears it, and nothing else sets it.
    Binding<bool> presented([this] { return deleteAccountError.get().has_value(); },
                            [this](bool shownNow) {
                                if (!shownNow)
                                    deleteAccountError = std::nullopt;
                            });
    return button.alert(localizedFormat("Unable to delete the user account %@",
                                        "Alert message text. Param is localized user name.",
                                        shown->displayName.get()),
                        std::move(presented), {}, error);
}

// Without an account the form comes back unchanged, so body can chain this call without a test of
// its own.
Element DetailView::deleteGroupAlert(Element form, const AccountRef& shown) {
    if (!shown)
        return form;
    const auto name = shown->displayName.get();
    std::vector<AlertButton> buttons;
    buttons.emplace_back(destructiveButtonLabel("Delete Group"), ButtonRole::destructive,
                         [this] { confirmDeleteGroup(); });
    // Return keeps the group.
    buttons.emplace_back(Verbatim(buttonLabel("Cancel")), ButtonRole::cancel, Work{},
                         KeyboardShortcut::defaultAction());
    return form.alert(localizedFormat("Are you sure you want to delete the group “%@”?",
                                      "Alert message text. Param is localized group name.", name),
                      bind(showDeleteGroupAlert), std::move(buttons),
                      localizedFormat("The group “%@” will be deleted permanently.", "", name));
}

Element DetailView::homeFolderOptionsSheet(Element form, const AccountRef& shown) {
    if (!shown)
        return form;
    // The closing callback holds the view weakly, so an open options sheet does not keep it alive
    // through that callback; if the view has gone there is no flag left to lower. The account is
    // held strongly, as the sheet is built from it later.
    return form.sheet(bind(showDeleteHomeFolderOptionsSheet), [shown, weak = weak_from_this()] {
        return Child<HomeFolderOptionsSheet>([shown, weak] {
            return std::make_shared<HomeFolderOptionsSheet>(shown, [weak] {
                if (const auto self = weak.lock())
                    self->showDeleteHomeFolderOptionsSheet = false;
            });
        });
    });
}

// For a group this only raises the alert's flag, and confirmDeleteGroup does the deleting. For a
// user the calls run in a chain: token step, continueAfterTokenStep, device step,
// proceedWithDeletion. Each link starts from the previous one's callback, and a failure stores its
// error and stops there.
void DetailView::deleteTapped() {
    const auto shown = account.get();
    if (!shown)
        return;
    if (shown->kind() == Account::Kind::group) {
        showDeleteGroupAlert = true;
        return;
    }
    // Only a user with a record can be deleted; anything else ends the road here.
    const auto user = asUser(shown);
    if (!user || !Account::isUserKind(shown->kind()) || !user->userRecord())
        return;
    // The callback keeps the view alive until the answer comes, and carries the user so that the
    // later checks concern the one chosen here. The follow-up goes through onMain because it
    // writes view state.
    accountsController.showLocalAutenticationToDeleteIfNeeded(
        user, [self = shared_from_this(), user](bool succeeded, std::optional<PlatformError> error) {
            onMain([self, user, succeeded, error] { self->continueAfterTokenStep(succeeded, error, user); });
        });
}

void DetailView::continueAfterTokenStep(bool succeeded, std::optional<PlatformError> error,
                                        const std::shared_ptr<User>& user) {
    if (!succeeded) {
        deleteAccountError = descriptionOf(error);
        return;
    }
    accountsController.showSeekrinDeviceUIIfNeeded(
        user, [self = shared_from_this(), user](bool released, std::optional<PlatformError> failure) {
            self->proceedWithDeletion(released, std::move(failure), user);
        });
}

void DetailView::proceedWithDeletion(bool succeeded, std::optional<PlatformError> error,
                                     const std::shared_ptr<User>& user) {
    if (!succeeded) {
        deleteAccountError = descriptionOf(error);
        return;
    }
    // A standard home folder needs a choice first: the sheet's data is prepared before the flag
    // that presents it is raised, and nothing is deleted in this method. Without such a folder
    // there is nothing to ask, so the account is deleted and the selection cleared straight away.
    if (accountsController.hasStandardHomeFolder(*user)) {
        accountsController.prepareDeleteSheet(*user);
        showDeleteHomeFolderOptionsSheet = true;
        return;
    }
    accountsController.deleteAccount(account.get());
    accountsController.selectedAccount = nullptr;
}

// The account is read again when the alert's button is pressed. If it has gone or is no longer a
// group, nothing is deleted and the selection stays as it was.
void DetailView::confirmDeleteGroup() {
    const auto shown = account.get();
    if (!shown || shown->kind() != Account::Kind::group)
        return;
    accountsController.deleteAccount(shown);
    accountsController.selectedAccount = nullptr;
}

} // namespace pane
