/*
 * Puts up a sheet that takes one user's password, checks it, and records that user for automatic
 * login. `present` shares a single view object between the window's content builder and its end
 * handler, so the typed text and the outcome survive until the sheet has closed. OK runs the whole
 * check while the sheet is up and closes it only on success. Every other ending comes back through
 * the end handler, and `completed_` keeps the two routes from both reporting a result.
 */
#include "platform-sheets/AutoLoginSheet.h"

#include <algorithm>

#include "foundation/Secret.h"
#include "platform-sheets/AttachedSheet.h"
#include "platform/LoginPreferences.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

AutoLoginSheet::AutoLoginSheet(UserRecordRef user, std::function<void(bool)> completion)
    : user_(std::move(user)), completion_(std::move(completion)) {}

AutoLoginSheet::~AutoLoginSheet() {
    // Covers a sheet that is destroyed without OK or the end handler having emptied the field.
    wipe();
}

SheetControl AutoLoginSheet::present(const std::shared_ptr<Window>& over, UserRecordRef user,
                                     std::function<void(bool)> completion, Work onEnd) {
    // Both lambdas below hold the sheet, which keeps it alive while the window keeps them; the
    // callbacks made in `body` capture a bare `this` and depend on that.
    auto sheet = std::make_shared<AutoLoginSheet>(std::move(user), std::move(completion));
    return over->presentSheet(
        [sheet](SheetControl control) {
            sheet->setControl(control);
            return Embed(sheet);
        },
        [sheet, onEnd = std::move(onEnd)](bool confirmed) {
            // After OK the completion has already had its answer, so only an unconfirmed ending is
            // passed on. `onEnd` follows in both cases and may be empty.
            if (!confirmed)
                sheet->cancelled();
            if (onEnd)
                onEnd();
        });
}

Element AutoLoginSheet::body() {
    const std::string name = user_ ? user_->fullName() : std::string();
    std::vector<Element> rows{
        Verbatim("Enter the password of “" + name + "” to log in automatically at start-up.")
            .identifier("auto-login-message"),
        SecureField(Verbatim("Password"), {[this] { return password.get(); },
                                           [this](std::string text) {
                                               // Typing removes the complaint about the previous
                                               // try. `wipe` changes the state directly and does
                                               // not pass through this setter, so emptying the
                                               // field after a refusal leaves the new error
                                               // standing.
                                               if (error.peek())
                                                   error.set(std::nullopt);
                                               password.set(std::move(text));
                                           }})
            .identifier("auto-login-password")};
    if (const auto problem = error.get())
        rows.push_back(Verbatim(*problem)
                           .foregroundColor(Color::red)
                           .identifier("auto-login-error")
                           .errorLine("auto-login-password")
                           .id("auto-login-error"));
    return Form({Section(std::move(rows), Verbatim("Automatic Login"))})
        .formStyleGrouped()
        .identifier("auto-login-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Verbatim("Cancel"), [this] { cancel(); })
                                  .keyboardShortcut(KeyboardShortcut::cancelAction())),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(Verbatim("OK"), [this] {
                                  confirm();
                              }).keyboardShortcut(KeyboardShortcut::defaultAction()))});
}

void AutoLoginSheet::confirm() {
    // Copied out first because both paths below empty the field while the password may still be
    // needed.
    const Secret typed(password.peek());
    if (!user_ || !user_->verifyPassword(typed)) {
        wipe();
        error.set(std::string("The password is incorrect."));
        return;
    }
    const auto prefs = LoginPreferences::sharedLoginPrefs();
    // Missing preferences are turned into an error too, so both failures share the branch below,
    // which keeps the sheet open and shows a fixed text instead of the error's own.
    const auto failed = prefs ? prefs->setAutomaticLoginUser(user_->name(), typed)
                              : std::optional<PlatformError>(PlatformError{0, "No login preferences."});
    wipe();
    if (failed) {
        error.set(std::string("Automatic login could not be turned on."));
        return;
    }
    // Set before the completion runs, so that if the sheet ends from inside it, `cancelled` cannot
    // add a second answer of false.
    completed_ = true;
    if (completion_)
        completion_(true);
    control_.confirm();
}

void AutoLoginSheet::cancel() {
    control_.cancel();
}

void AutoLoginSheet::cancelled() {
    wipe();
    if (!completed_ && completion_) {
        completed_ = true;
        completion_(false);
    }
}

void AutoLoginSheet::wipe() {
    password.modify([](std::string& text) {
        // Overwritten before clearing, since `clear` only has to drop the length and may leave the
        // characters in the buffer.
        std::fill(text.begin(), text.end(), '\0');
        text.clear();
    });
}

Element autoLoginSheet(Element content, Binding<bool> isPresented, Work onDismiss, UserRecordRef user,
                       std::function<void(bool)> completion) {
    // The user and completion are copied for each presentation, not moved, so the same attachment
    // can open the sheet again.
    return attachSheet(std::move(content), "auto-login-sheet", std::move(isPresented), std::move(onDismiss),
                       [user = std::move(user),
                        completion = std::move(completion)](const std::shared_ptr<Window>& over, Work ended) {
                           return AutoLoginSheet::present(over, user, completion, std::move(ended));
                       });
}

} // namespace pane
