/*
 * Builds the user sheet from one section per topic and carries out its buttons' actions. The
 * controls read and write the shared AccountAdvancedController, while the view itself keeps just
 * the table selections and the flags that open choosers and the restart alert. OK runs
 * authenticateAndSave, then saveAfterAuthentication, which either saves and closes or raises the
 * alert, whose buttons end in confirmRestart or cancelRestart. The model's preflight has to run
 * before its requiresRestart is read.
 */
#include "advanced-options/UserAdvancedView.h"

#include "accounts/AccountsController.h"
#include "advanced-options/AdvancedSheetSupport.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "platform/Workspace.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
constexpr const char* restartTitle =
    "To use the folder you specified as your home folder, you must restart your computer.";

Element addButton(Work action, std::string identifier) {
    return Button(Label(localizedText("Add", "Button label."), "plus"), std::move(action))
        .identifier(std::move(identifier));
}
// Callers pass an empty selection as the reason to disable, so the remove actions are offered only
// when there are ids to hand over.
Element removeButton(Work action, bool disabled, std::string identifier) {
    return Button(Label(localizedText("Remove", "Button label."), "minus"), std::move(action))
        .disabled(disabled)
        .identifier(std::move(identifier));
}
} // namespace

UserAdvancedView::UserAdvancedView(Binding<bool> presented)
    : advancedController(AccountAdvancedController::shared()), isPresented(std::move(presented)) {}

Element UserAdvancedView::body() {
    auto& c = advancedController;
    auto warning =
        Label(localizedText(" Changing these settings might damage this account and prevent the user from "
                            "logging in. You must restart the computer for the changes to these settings "
                            "to take effect.",
                            "Section title."),
              "warning-triangle-filled")
            .symbolRendering(SymbolRendering::multicolor)
            .foregroundColor(Color::secondary)
            .font(Font::subheadline);
    // Disabling is applied to the form before the toolbar and alert are added around it, so
    // without a record the fields are locked but the sheet can still be cancelled.
    auto form = Form({Section({warning}), recordSection(), shellSection(), homeSection(), identifierSection(),
                      velmoraSection(), aliasesSection()})
                    .formStyleGrouped()
                    .identifier("user-advanced-options")
                    .disabled(!c.recordExists.get());
    // The alert follows showUserAdvancedWarning, which saveAfterAuthentication sets; until one of
    // its buttons is pressed, nothing has been saved.
    return toolbarItems(std::move(form))
        .alert(localized(restartTitle, "Alert title."), bind(showUserAdvancedWarning),
               {AlertButton(localizedText("OK", "Button label."), ButtonRole::none,
                            [this] { confirmRestart(); }),
                AlertButton(localizedText("Cancel", "Button label."), ButtonRole::cancel,
                            [this] { cancelRestart(); })});
}

Element UserAdvancedView::toolbarItems(Element form) {
    return cancelAndOKToolbar(
        std::move(form), [this] { isPresented.set(false); }, [this] { authenticateAndSave(); },
        advancedController.recordExists.get());
}

Element UserAdvancedView::recordSection() {
    auto& c = advancedController;
    // The heading reads originalFullName while the field below edits fullName, so the heading
    // doesn't change as a new name is typed.
    return Section({
        LabeledRow(TextFormat("“%@”", "Label. Param is localized user name.", c.originalFullName.get()),
                   {localizedText("User", "Label.")}),
        IntegerField(localizedText("User ID", "Label for UID."), userIDBinding()).identifier("user-id"),
        TextField(localizedText("Group", "Label."), bindChecked(c.groupName)).identifier("group"),
        TextField(localizedText("User name", "Label for user name."), bindChecked(c.userName))
            .identifier("user-name")
            .disabled(!c.allowEditingUserName.get()),
        TextField(localizedText("Full name", "Label for full name."), bindChecked(c.fullName))
            .identifier("full-name"),
    });
}

Element UserAdvancedView::shellSection() {
    auto& c = advancedController;
    std::vector<PickerOption<Shell>> options;
    // Each option carries the whole Shell as its value, with the path as its visible text and the
    // shell's id to tell options apart.
    for (const auto& shell : c.shells.get())
        options.emplace_back(shell, Verbatim(shell.path), false, shell.id);
    // The picker needs a value even when the model has no login shell, so a default Shell stands
    // for none. Choosing an option stores that Shell in the model directly, whereas a file from
    // the chooser goes through setLoginShell with its path.
    Binding<Shell> selection{[&c] { return c.loginShell.get().value_or(Shell{}); },
                             [&c](Shell shell) { c.loginShell.set(std::move(shell)); }};
    return ActionSection(
               {Picker(localizedText("Login shell", "Label for login shell."), selection, options)
                    .identifier("login-shell")},
               {},
               {Button(localizedText("Choose…", "Button label."), [this] { showShellChooser.set(true); })
                    .identifier("choose-shell")})
        .fileChooser(
            localized("Login shell", "Label for login shell."), bind(showShellChooser),
            {"public.unix-executable"},
            [this](std::optional<std::string> path) { shellChosen(path, std::nullopt); },
            [this](std::string failure) { shellChosen(std::nullopt, failure); });
}

Element UserAdvancedView::homeSection() {
    // The typed text and the chosen folder end up in the same homeDirectory field, so whichever
    // comes last is the one that counts.
    auto& c = advancedController;
    return ActionSection(
               {TextField(localizedText("Home directory", "Label for home directory."), bind(c.homeDirectory))
                    .identifier("home-directory")},
               {},
               {Button(localizedText("Choose…", "Button label."), [this] { showDirectoryChooser.set(true); })
                    .identifier("choose-home-directory")})
        .fileChooser(
            localized("Home directory", "Label for home directory."), bind(showDirectoryChooser),
            {"public.folder"},
            [this](std::optional<std::string> path) { homeDirectoryChosen(path, std::nullopt); },
            [this](std::string failure) { homeDirectoryChosen(std::nullopt, failure); });
}

Element UserAdvancedView::identifierSection() {
    auto& c = advancedController;
    // The UUID is plain text here, not a field: this sheet shows it but offers no way to edit it.
    std::vector<Element> rows{
        LabeledRow(localizedText("UUID", "Label for UUID."), {Verbatim(c.uuid.get())}).identifier("uuid")};
    // The row is left out altogether, not shown blank, unless the model asks for it.
    if (c.showAuthAuthority.get())
        rows.push_back(LabeledRow(Verbatim("Auth.Authority"), {Verbatim(c.authAuthority.get())})
                           .identifier("auth-authority"));
    return Section(std::move(rows));
}

Element UserAdvancedView::velmoraSection() {
    auto& c = advancedController;
    std::vector<TableRow> rows;
    // Rows are rebuilt from the model's list each time the body is evaluated. Each text field is
    // bound to its own row object's email, so typing changes that entry without replacing the
    // list.
    for (const auto& row : c.velmoraIDs.get()) {
        const auto email = row->email.get();
        rows.push_back(
            {row->id.string(),
             {TextField(localizedText("Velmora Account", "Table column header."), bind(row->email), email)
                  .labelsHidden()}});
    }
    std::vector<Element> bar{addButton([this] { addVelmoraIDRow(); }, "add-velmora-id"),
                             removeButton([this] { removeSelectedVelmoraIDs(); },
                                          selectedVelmoraIDs.get().empty(), "remove-velmora-id")};
    // The offer to create an account appears only while the list is empty; adding a first row
    // takes it away again.
    if (c.velmoraIDs.get().empty())
        bar.push_back(Button(localizedText("Create Velmora Account", "Button label."), [this] {
                          openVelmoraAccountSite();
                      }).identifier("create-velmora-account"));
    auto table = Table({localizedText("Velmora Account", "Table column header.")}, std::move(rows),
                       bindIdSet(selectedVelmoraIDs), TableOptions{true, 69, std::move(bar)})
                     .identifier("velmora-accounts")
                     .disabled(c.isEditingCurrentUser.get());
    return Section({table}, localizedText("Velmora Account", "Label for Velmora Account."));
}

Element UserAdvancedView::aliasesSection() {
    auto& c = advancedController;
    std::vector<TableRow> rows;
    // Same scheme as the account table above, but the ids are integers, so an alias with id 7 is
    // the row "7" and comes back through the integer parseId.
    for (const auto& alias : c.aliases.get()) {
        const auto value = alias->value.get();
        rows.push_back({std::to_string(alias->id),
                        {TextField(localizedText("Alias", "Table column header."), bind(alias->value), value)
                             .labelsHidden()}});
    }
    std::vector<Element> bar{
        addButton([this] { addAliasRow(); }, "add-alias"),
        removeButton([this] { removeSelectedAliases(); }, selectedAliases.get().empty(), "remove-alias")};
    auto table = Table({localizedText("Alias", "Table column header.")}, std::move(rows),
                       bindIdSet(selectedAliases), TableOptions{true, 112, std::move(bar)})
                     .identifier("aliases");
    return Section({table}, localizedText("Aliases", "Label for aliases."));
}

// Actions.

Binding<std::optional<std::int64_t>> UserAdvancedView::userIDBinding() {
    auto& c = advancedController;
    // An absent record shows as an empty field. Clearing the field stores nothing, so the model
    // keeps its last uid: with 501 in the model, deleting the digits leaves 501, and typing 502
    // replaces it.
    return {[&c]() -> std::optional<std::int64_t> {
                if (!c.recordExists.get())
                    return std::nullopt;
                return c.uid.get();
            },
            [&c](std::optional<std::int64_t> value) {
                if (value)
                    c.uid.set(*value);
            }};
}

void UserAdvancedView::shellChosen(const std::optional<std::string>& path,
                                   const std::optional<std::string>& failure) {
    // A failure is only logged, and the shell stays as it was.
    if (failure) {
        logError("Could not choose shell: " + *failure);
        return;
    }
    // With neither a failure nor a path nothing was chosen, so the model is left untouched.
    if (path)
        advancedController.setLoginShell(*path);
}

void UserAdvancedView::homeDirectoryChosen(const std::optional<std::string>& path,
                                           const std::optional<std::string>& failure) {
    // Handled like a failed shell choice: the current home directory is kept, and an absent path
    // changes nothing either.
    if (failure) {
        logError("Could not choose home directory: " + *failure);
        return;
    }
    if (path)
        advancedController.homeDirectory.set(*path);
}

void UserAdvancedView::addVelmoraIDRow() {
    const auto id = advancedController.addVelmoraID();
    // The new row becomes the whole selection, replacing any earlier one, so Remove pressed right
    // after Add takes away just that row.
    selectedVelmoraIDs.set({id});
}

void UserAdvancedView::removeSelectedVelmoraIDs() {
    // Rows are named by id and not by position, so the request doesn't depend on the order in
    // which the table shows them.
    advancedController.removeVelmoraIDs(selectedVelmoraIDs.peek());
}

void UserAdvancedView::openVelmoraAccountSite() {
    workspace::openURL(velmoraAccountSite);
}

void UserAdvancedView::addAliasRow() {
    const auto id = advancedController.addAlias();
    // Selecting by the id that addAlias returns works before the table has been rebuilt with the
    // new row.
    selectedAliases.set({id});
}

void UserAdvancedView::removeSelectedAliases() {
    advancedController.removeAliases(selectedAliases.peek());
}

void UserAdvancedView::authenticateAndSave() {
    // The bare this is guarded by alive_, which converts to a weak pointer here; if the view is
    // destroyed during authentication, saveAfterAuthentication is never called.
    authenticateThenOnMain(environment().withCurrentWindow, alive_, [this] { saveAfterAuthentication(); });
}

// Reached only after a successful authentication, on the main queue.
void UserAdvancedView::saveAfterAuthentication() {
    advancedController.preflight();
    // Returning here leaves the sheet open beneath the alert with the edits still unsaved.
    // confirmRestart later saves without authenticating again, since this point is already past
    // that step.
    if (advancedController.requiresRestart) {
        showUserAdvancedWarning.set(true);
        return;
    }
    advancedController.saveInfo();
    isPresented.set(false);
}

void UserAdvancedView::confirmRestart() {
    // The sheet is told to close before the save, the reverse of the path without a restart.
    isPresented.set(false);
    advancedController.saveInfo();
}

// Declining the restart also closes the sheet, without calling saveInfo, and then has
// AccountsController prepare the account display again.
void UserAdvancedView::cancelRestart() {
    isPresented.set(false);
    AccountsController::shared().prepareForShowingMobileAccount();
}

} // namespace pane
