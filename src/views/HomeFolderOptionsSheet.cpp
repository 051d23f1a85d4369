/*
 * Builds the form that settles a deleted user's home folder and starts the deletion. The picker
 * writes straight into the controller's homeFolderOption, so confirming passes no choice along:
 * confirmDeleteUser adjusts that property if needed and then calls deleteAccount with the account
 * alone. Both buttons end by running the close callback, which may be empty. The sheet holds its
 * own reference to the account, so clearing the controller's selection does not take the account
 * away from it.
 */
#include "views/HomeFolderOptionsSheet.h"

#include "platform/KeyState.h"
#include "ui/Elements.h"
#include "views/ButtonLabel.h"

namespace pane {

using namespace ui;
using Option = AccountsController::HomeFolderOption;

HomeFolderOptionsSheet::HomeFolderOptionsSheet(AccountRef deletedAccount, std::function<void()> close)
    : accountsController(AccountsController::shared()), account(std::move(deletedAccount)),
      close_(std::move(close)) {}

Element HomeFolderOptionsSheet::header() {
    // A null account, or one whose record is not a UserRecord, leaves this null and gets the “user
    // account” sentence; for a null account the name in it is empty.
    const auto* record = account ? dynamic_cast<const UserRecord*>(account->recordPointer()) : nullptr;
    const std::string name = account ? account->displayName.get() : std::string();
    const char* sentence = record && record->isIdentity()
                               ? "The sharing account “%@” will be deleted permanently."
                               : "The user account “%@” will be deleted permanently.";
    return VStack(
        {Verbatim(accountsController.deleteUserTitle.get()),
         TextFormat(sentence, "Section title. Param is localized user name.", name),
         Text("To delete this user account, select what you want to do with the home folder for this "
              "account, and then click Delete User.",
              "Section subtitle.")
             .font(Font::footnote)
             .foregroundColor(Color::secondary)},
        Alignment::leading);
}

Element HomeFolderOptionsSheet::body() {
    auto& controller = accountsController;
    const auto twoLines = [](Element title, Element subtitle) {
        return VStack({std::move(title), std::move(subtitle)}, Alignment::leading);
    };
    std::vector<PickerOption<Option>> options;
    // The third argument is the row's disabled flag, hence the negation. The row is added either
    // way, so its details line can be read even when it cannot be chosen.
    options.emplace_back(Option::saveAsDiskImage,
                         twoLines(Text("Save the home folder in a disk image", "Radio button title."),
                                  Verbatim(controller.saveHomeFolderAsImageDetails.get())),
                         !controller.saveHomeFolderAsImageChoiceEnabled.get(), "home-option-image");
    options.emplace_back(
        Option::leaveAsIs,
        twoLines(Text("Don’t change the home folder", "Radio button title."),
                 Text("The home folder remains in the Users folder.", "Radio button subtitle.")),
        false, "home-option-leave");
    options.emplace_back(Option::deleteImmediately, Text("Delete the home folder", "Radio button title."),
                         false, "home-option-delete");
    auto picker = Picker(Element(), bind(controller.homeFolderOption), std::move(options))
                      .pickerStyle(PickerStyle::inlineRadio)
                      .labelsHidden()
                      .id("home-folder-options");
    return Form({Section({std::move(picker)}, header())})
        .formStyleGrouped()
        .identifier("home-folder-options-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Verbatim(buttonLabel("Cancel")), [this] { cancelDeleteUser(); })
                                  .id("home-folder-cancel")),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(destructiveButtonLabel("Delete User"), [this] { confirmDeleteUser(); })
                                  .role(ButtonRole::destructive)
                                  .keyboardShortcut("D", command)
                                  .id("home-folder-delete"))});
}

// The key matters in one case: with deleteImmediately chosen, the property becomes eraseSecurely,
// a value with no row in the picker. With leaveAsIs or saveAsDiskImage it has no effect. The
// switch has to come before deleteAccount.
void HomeFolderOptionsSheet::confirmDeleteUser() {
    // The selection is dropped first, so the account is no longer the selected one when its
    // deletion starts.
    accountsController.selectedAccount.set(nullptr);
    // Only the left Option key turns deletion into erasure, read as the action runs.
    if (key_state::isKeyDown(key_state::leftOption) &&
        accountsController.homeFolderOption.peek() == Option::deleteImmediately)
        accountsController.homeFolderOption = Option::eraseSecurely;
    accountsController.deleteAccount(account);
    if (close_)
        close_();
}

// Leaves homeFolderOption as it is, so a choice made in the picker before cancelling stays in the
// controller.
void HomeFolderOptionsSheet::cancelDeleteUser() {
    if (close_)
        close_();
}

} // namespace pane
