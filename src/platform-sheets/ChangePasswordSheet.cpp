#include "platform-sheets/ChangePasswordSheet.h"

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/RecordAdministration.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
constexpr const char* wrongOldPassword = "The old password is incorrect.";
}

ChangePasswordSheet::ChangePasswordSheet(UserRecordRef user, bool ownAccount,
                                         PasswordSheetCompletion completion)
    : user_(std::move(user)), ownAccount_(ownAccount), completion_(std::move(completion)) {}

ChangePasswordSheet::~ChangePasswordSheet() {
    wipeSecrets();
}

SheetControl ChangePasswordSheet::present(const std::shared_ptr<Window>& over, UserRecordRef user,
                                          bool ownAccount, PasswordSheetCompletion completion) {
    auto sheet = std::make_shared<ChangePasswordSheet>(std::move(user), ownAccount, std::move(completion));
    return over->presentSheet(
        [sheet](SheetControl control) {
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet](bool reset) {
            if (!reset)
                sheet->cancelled();
        });
}

template <typename T> Binding<T> ChangePasswordSheet::clearingError(State<T>& field) {
    return {[&field] { return field.get(); },
            [this, &field](T value) {
                if (value == field.peek())
                    return;
                error.set(std::nullopt);
                field.set(std::move(value));
            }};
}

Element ChangePasswordSheet::body() {
    const auto name = user_ ? user_->name().value_or(std::string()) : std::string();
    std::vector<Element> rows;
    if (ownAccount_)
        rows.push_back(
            SecureField(Verbatim("Old Password"), clearingError(oldPassword)).identifier("old-password"));
    rows.push_back(
        SecureField(Verbatim("New Password"), clearingError(newPassword)).identifier("new-password"));
    rows.push_back(SecureField(Verbatim("Verify"), clearingError(verify)).identifier("verify-password"));
    if (const auto text = error.get())
        rows.push_back(
            Verbatim(*text)
                .foregroundColor(Color::red)
                .identifier("change-password-error")
                .errorLine(ownAccount_ && text == wrongOldPassword ? "old-password" : "new-password")
                .id("change-password-error"));
    const auto title = ownAccount_ ? "Change Password" : "Reset Password";
    return Form({Section(std::move(rows), Verbatim(std::string(title) + " for “" + name + "”"))})
        .formStyleGrouped()
        .identifier("change-password-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Verbatim("Cancel"), [this] { control_.cancel(); })
                                  .keyboardShortcut(KeyboardShortcut::cancelAction())),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(Verbatim(title), [this] { change(); })
                                  .keyboardShortcut(KeyboardShortcut::defaultAction())
                                  .disabled(newPassword.get().empty() ||
                                            (ownAccount_ && oldPassword.get().empty())))});
}

std::optional<std::string> ChangePasswordSheet::problem() const {
    if (newPassword.peek().empty())
        return "Enter a new password.";
    if (newPassword.peek() != verify.peek())
        return "The new password and its verification do not match.";
    return std::nullopt;
}

void ChangePasswordSheet::change() {
    if (auto text = problem()) {
        error.set(std::move(text));
        return;
    }
    const auto guid = user_ ? user_->generatedUID() : std::nullopt;
    if (!guid) {
        error.set(std::string("The password could not be changed."));
        return;
    }
    DirectoryAdministration directory(AccountAdministration::machine());
    const Secret fresh(newPassword.peek());
    const auto failed =
        ownAccount_ ? directory.changePassword(*guid, Secret(oldPassword.peek()), fresh)
                    : directory.setPassword(*record_administration::heldAuthorization(), *guid, fresh);
    if (failed) {
        error.set(failed->localizedDescription);
        return;
    }
    wipeSecrets();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    control_.confirm();
    if (completion)
        completion(fresh);
}

void ChangePasswordSheet::cancelled() {
    wipeSecrets();
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion(std::nullopt);
    }
}

void ChangePasswordSheet::wipeSecrets() {
    for (auto* field : {&oldPassword, &newPassword, &verify})
        field->modify([](std::string& text) {
            std::fill(text.begin(), text.end(), '\0');
            text.clear();
        });
}

} // namespace pane
