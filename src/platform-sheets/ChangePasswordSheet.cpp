/*
 * Collects a new password, checks it against its repetition, and applies it by one of two routes:
 * with the old password for the user's own account, or with an administrator's authorization for
 * another user. The second route may have to wait for a prompt, so the work is passed on as a
 * callback that carries its own copies. Any failure leaves the sheet open with an error line.
 * Success goes through `finish` and other endings through `cancelled`; whichever comes first takes
 * the completion, so it is answered once at most.
 */
#include "platform-sheets/ChangePasswordSheet.h"

#include <algorithm>

#include "platform-sheets/AttachedSheet.h"
#include "platform-sheets/SheetAdministrator.h"
#include "platform/AccountAdministration.h"
#include "platform/AdministratorPrompt.h"
#include "platform/DirectoryAdministration.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
// `body` compares the current error with this text to decide which field the error line belongs
// to, so a differently worded message is placed at the new password.
constexpr const char* wrongOldPassword = "The old password is incorrect.";
constexpr const char* notChanged = "The password could not be changed.";
} // namespace

ChangePasswordSheet::ChangePasswordSheet(UserRecordRef user, bool ownAccount,
                                         PasswordSheetCompletion completion)
    : user_(std::move(user)), ownAccount_(ownAccount), completion_(std::move(completion)) {}

ChangePasswordSheet::~ChangePasswordSheet() {
    wipeSecrets();
}

SheetControl ChangePasswordSheet::present(const std::shared_ptr<Window>& over, UserRecordRef user,
                                          bool ownAccount, PasswordSheetCompletion completion, Work onEnd) {
    auto sheet = std::make_shared<ChangePasswordSheet>(std::move(user), ownAccount, std::move(completion));
    return over->presentSheet(
        [sheet](SheetControl control) {
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet, onEnd = std::move(onEnd)](bool reset) {
            // After a reset, `finish` has already answered the completion; only other endings need
            // `cancelled`.
            if (!reset)
                sheet->cancelled();
            if (onEnd)
                onEnd();
        });
}

// Builds a binding that drops the error once the text really changes. With "abc" in the field,
// writing "abc" again leaves the error visible, while "abcd" clears it. The binding refers to the
// field and to `this`, so it must not outlive the sheet.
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
    // The confirming button is off while a required password is empty and while `prompting_` is
    // true, which prevents a second change from starting during the administrator prompt. An empty
    // verification does not disable it; `problem` reports that as a mismatch.
    return Form({Section(std::move(rows), Verbatim(std::string(title) + " for “" + name + "”"))})
        .formStyleGrouped()
        .identifier("change-password-sheet")
        .toolbar(
            {ToolbarItem(ToolbarPlacement::cancellationAction,
                         Button(Verbatim("Cancel"), [this] { control_.cancel(); })
                             .keyboardShortcut(KeyboardShortcut::cancelAction())),
             ToolbarItem(ToolbarPlacement::confirmationAction,
                         Button(Verbatim(title), [this] { change(); })
                             .keyboardShortcut(KeyboardShortcut::defaultAction())
                             .disabled(newPassword.get().empty() ||
                                       (ownAccount_ && oldPassword.get().empty()) || prompting_.get()))});
}

// Returns the first problem found, or none when the entries can be used. With "abc" as the new
// password and an empty verification, the second check answers.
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
    // Accounts are addressed by their generated UID, so a missing user or one without a UID stops
    // here with the general message.
    const auto guid = user_ ? user_->generatedUID() : std::nullopt;
    if (!guid) {
        error.set(std::string(notChanged));
        return;
    }
    Secret fresh(newPassword.peek());
    if (ownAccount_) {
        // The old password is used only on this route. On failure the fields keep their text, so
        // the person can correct the entry and try again.
        const auto failed = DirectoryAdministration(AccountAdministration::machine())
                                .changePassword(*guid, Secret(oldPassword.peek()), fresh);
        if (failed) {
            error.set(failed->localizedDescription);
            return;
        }
        finish(std::move(fresh));
        return;
    }
    // The callback may run after this method has returned, so it holds the UID and password by
    // value. Later typing in the fields cannot alter the password that passed the check.
    withAdministrator([this, guid = *guid, fresh](const Authorization& authorization) {
        const auto failed =
            DirectoryAdministration(AccountAdministration::machine()).setPassword(authorization, guid, fresh);
        if (failed) {
            // A denied authorization gets the sheet's own refusal text; other errors show their
            // own description.
            error.set(failed->code == authorization_status::denied ? std::string(administratorRefusal)
                                                                   : failed->localizedDescription);
            return;
        }
        finish(fresh);
    });
}

void ChangePasswordSheet::withAdministrator(std::function<void(const Authorization&)> reset) {
    const auto machine = AccountAdministration::machine();
    if (!machine) {
        error.set(std::string(notChanged));
        return;
    }
    // With an administrator already held, `reset` runs at once, before this method returns.
    // Otherwise it is handed to the prompt.
    if (const auto held = heldAdministrator(machine)) {
        reset(*held);
        return;
    }
    promptForAdministrator({this, &error, &prompting_, &control_, alive_}, machine, std::move(reset));
}

void ChangePasswordSheet::finish(Secret fresh) {
    wipeSecrets();
    // Taken out of the member before the sheet closes, so a `cancelled` that follows finds nothing
    // to call. The explicit null is needed because a moved-from `std::function` has an unspecified
    // value.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    // The sheet is told to close before the completion runs, so the completion starts with the
    // confirmation already given.
    control_.confirm();
    if (completion)
        completion(ChangePasswordResponse::didReset, std::move(fresh));
}

void ChangePasswordSheet::cancelled() {
    wipeSecrets();
    // The test looks at the function just moved out, so after `finish`, or on a second call, only
    // the wiping takes place.
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion(ChangePasswordResponse::cancelled, std::nullopt);
    }
}

void ChangePasswordSheet::wipeSecrets() {
    for (auto* field : {&oldPassword, &newPassword, &verify})
        field->modify([](std::string& text) {
            // The characters are overwritten while the string still has its length; after `clear`
            // there would be no range left to fill.
            std::fill(text.begin(), text.end(), '\0');
            text.clear();
        });
}

Element changePasswordSheet(Element content, Binding<bool> isPresented, UserRecordRef user, bool ownAccount,
                            PasswordSheetCompletion completion) {
    // No dismissal work is passed on. The user and completion are copied so that each opening of
    // the sheet has its own.
    return attachSheet(std::move(content), "change-password-sheet", std::move(isPresented), {},
                       [user = std::move(user), ownAccount,
                        completion = std::move(completion)](const std::shared_ptr<Window>& over, Work ended) {
                           return ChangePasswordSheet::present(over, user, ownAccount, completion,
                                                               std::move(ended));
                       });
}

} // namespace pane
