/*
 * Builds the account detail sheet and carries out its Cancel and OK. The body picks a section by
 * account kind, then passes the form through the toolbar, the group alert and the home-folder
 * sheet, each of which returns a wrapped form. Name edits live in the shared AccountsController
 * rather than in the view, and the sheet is ended by clearing selectedAccount there. OK goes
 * through the preflight, the authentication, the save and the undo registration in that order. The
 * delete button and its alerts come from DetailView+Deletion.cpp.
 */
#include "views/DetailView.h"

#include "foundation/Localized.h"
#include "platform/HelpViewer.h"
#include "platform/SystemBeep.h"
#include "ui/Elements.h"
#include "ui/Undo.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"
#include "views/ButtonLabel.h"
#include "views/GroupDetailView.h"
#include "views/GuestDetailView.h"
#include "views/UserDetailView.h"

namespace pane {

using namespace ui;

DetailView::DetailView(AccountRef shownAccount)
    : accountsController(AccountsController::shared()), account(std::move(shownAccount)) {}

// Compares records, not account objects. With no logged-in user the answer is false; with one
// record missing it is false, and with both missing it is true. For example, a group shown to a
// user who has a record gives a null shownRecord and a present ownRecord, hence false, and the
// toolbar offers Delete.
bool DetailView::showsOwnAccount(const Account& shown, const std::shared_ptr<User>& me) {
    if (!me)
        return false;
    // The backing may be a record of another type, or none; the cast then gives null, which the
    // test below handles.
    const auto shownRecord = std::dynamic_pointer_cast<const UserRecord>(shown.backing());
    const auto ownRecord = me->userRecord();
    if (!shownRecord || !ownRecord)
        return !shownRecord && !ownRecord;
    return shownRecord->isEqual(*ownRecord);
}

// An empty account still yields a form with help, Cancel and OK, but no section and an empty
// accessibility label.
Element DetailView::body() {
    const auto shown = account.get();
    std::vector<Element> content;
    if (shown)
        content.push_back(accountSection(shown));
    // The sheet is named for assistive technology by the account it shows.
    Element form = Form(std::move(content))
                       .formStyleGrouped()
                       .identifier("detail-sheet")
                       .accessibilityLabel(shown ? shown->displayName.get() : std::string());
    form = toolbarItems(form, shown);
    form = deleteGroupAlert(form, shown);
    form = homeFolderOptionsSheet(form, shown);
    return form.onAppear([this] {
        // The controller keeps the sheet's window from the moment it appears; cancelEdits lets go
        // of it again.
        environment().withCurrentWindow(
            [this](std::shared_ptr<Window> window) { accountsController.detailSheetWindow = window; });
    });
}

Element DetailView::accountSection(const AccountRef& shown) {
    // A kind that does not match the model's type, such as a standard account that asUser cannot
    // convert, leaves the switch and gives an empty element, as an invalid account does.
    switch (shown->kind()) {
    case Account::Kind::standard:
    case Account::Kind::admin:
        if (const auto user = asUser(shown))
            return Child<UserDetailView>([user] { return std::make_shared<UserDetailView>(user); })
                .id("user");
        break;
    case Account::Kind::guest:
        return Child<GuestDetailView>([shown] { return std::make_shared<GuestDetailView>(shown); })
            .id("guest")
            .onAppear([controller = &accountsController] { controller->updateGuestState(); });
    case Account::Kind::group:
        if (const auto group = asGroup(shown)) {
            // The window action is copied out of the environment here, so the builder below needs
            // no pointer to this view.
            auto window = environment().withCurrentWindow;
            return Child<GroupDetailView>([window, group] {
                       return std::make_shared<GroupDetailView>(window, AccountsController::shared(), group);
                   })
                .id("group");
        }
        break;
    case Account::Kind::invalid:
        break;
    }
    return Element();
}

Element DetailView::toolbarItems(Element form, const AccountRef& shown) {
    auto* controller = &accountsController;
    std::vector<Element> items;
    items.push_back(ToolbarItem(ToolbarPlacement::automatic, HelpButton([controller, shown] {
                                    help_viewer::openHelpAnchor(controller->infoHelpAnchor(shown));
                                })));
    // At most one of the contact card and the delete button is added. The user's own account gets
    // the card, another user or a group gets Delete, and a guest or an empty account gets neither.
    const bool guest = shown && shown->kind() == Account::Kind::guest;
    const bool own = shown && showsOwnAccount(*shown, controller->me.get());
    if (!guest && own)
        items.push_back(ToolbarItem(ToolbarPlacement::automatic,
                                    Button(Text("Open Contact Card…", "Button title."),
                                           [controller] { controller->openContactCard(); })));
    if (shown && !guest && !own)
        items.push_back(ToolbarItem(ToolbarPlacement::automatic, deleteButton(shown)));
    items.push_back(
        ToolbarItem(ToolbarPlacement::cancellationAction, Button(Verbatim(buttonLabel("Cancel")), [this] {
                                                              cancelEdits();
                                                          }).keyboardShortcut("escape", command)));
    items.push_back(ToolbarItem(ToolbarPlacement::confirmationAction,
                                Button(Verbatim(buttonLabel("OK")), [this] {
                                    commitEdits();
                                }).keyboardShortcut(KeyboardShortcut::defaultAction())));
    return form.toolbar(std::move(items));
}

// Drops the edits without writing to any account. Both names and both warnings are cleared
// whatever the kind, because the controller outlives the sheet and would otherwise carry the text
// over to the next account shown.
void DetailView::cancelEdits() {
    auto& controller = accountsController;
    controller.detailSheetWindow.reset();
    controller.editedUserName.store(std::string());
    controller.userNameWarning = std::nullopt;
    controller.editedGroupName.store(std::string());
    controller.groupNameWarning = std::nullopt;
    controller.selectedAccount = nullptr;
}

// Without edits OK simply closes, with no prompt. Invalid edits beep and leave the selection and
// the text alone, so the user can correct them. Valid edits are saved only once authentication
// succeeds.
void DetailView::commitEdits() {
    const auto check = accountsController.preflightInfoEdits();
    if (!check.hasEdits) {
        accountsController.selectedAccount = nullptr;
        return;
    }
    if (!check.isValid) {
        system_beep::beep();
        return;
    }
    authenticateThen(
        environment().withCurrentWindow, weak_from_this(), [this] { saveEdits(); },
        [this](AuthResult result) {
            // A failed authentication clears the selection without saving; for any other result
            // reported here the handler does nothing, and the edits stay in place.
            if (result == AuthResult::failed)
                accountsController.selectedAccount = nullptr;
        });
}

void DetailView::saveEdits() {
    auto& controller = accountsController;
    // The restoring action must be fetched before saveInfoEdits runs, while the values from before
    // the save are still there to be captured.
    auto restore = controller.undoActionForInfoEdits();
    const auto saved = controller.selectedAccount.peek();
    // The selection went while the prompt was up: nothing to save or to undo.
    if (saved && controller.saveInfoEdits())
        registerUndo(saved, std::move(restore));
    // The selection is cleared even when the save reports failure; in that case no undo has been
    // registered.
    controller.selectedAccount = nullptr;
}

// The menu name is built after the save, from the record: a full name of "Ann" gives "editing user
// name to Ann", and a missing record gives an empty name. An account that is neither a user of a
// user kind nor a group registers nothing. Running the undo asks for authentication again before
// restoring.
void DetailView::registerUndo(const AccountRef& saved, std::function<void()> restore) {
    const auto& proxy = environment().undoProxy;
    if (!proxy)
        return;
    std::string name;
    if (const auto user = asUser(saved); user && Account::isUserKind(saved->kind())) {
        const auto record = user->userRecord();
        name =
            localizedFormat("editing user name to %@",
                            "Undo menu action name, preceded by the word \"Undo\". Parameter is user name.",
                            record ? record->fullName() : std::string());
    } else if (const auto group = asGroup(saved)) {
        const auto record = group->groupRecord();
        name =
            localizedFormat("editing group name to %@",
                            "Undo menu action name, preceded by the word \"Undo\". Parameter is group name.",
                            record ? record->realName().value_or(std::string()) : std::string());
    } else {
        return;
    }
    // The sheet is gone when this runs: the controller bounds the follow-up.
    auto undo = [window = environment().withCurrentWindow, owner = accountsController.weak_from_this(),
                 restore = std::move(restore)] {
        authenticateThen(window, owner, [restore] {
            if (restore)
                restore();
        });
    };
    proxy->registerUndo({std::move(name), std::nullopt, std::move(undo)});
}

} // namespace pane
