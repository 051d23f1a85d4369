/*
 * Shows requests for a name and password as sheets and returns one answer for each. Constructing
 * the object installs it as the current presenter. The form and the end handler share one set of
 * fields, so the answer can be read after the form is gone. When the request can test an answer
 * itself, a refusal keeps the sheet open for another try, and the caller hears nothing until the
 * sheet ends.
 */
#include "platform-sheets/CredentialPrompt.h"

#include <algorithm>

#include "foundation/Scheduler.h"
#include "ui/Binding.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

using namespace ui;

namespace {
// Held by a `shared_ptr` in both the form's callbacks and the end handler, so the typed values
// last as long as either needs them.
struct PromptFields {
    State<std::string> name;
    State<std::string> password;
    State<bool> refused{false}; // the last answer was refused; the prompt is still up

    // The typed password leaves the field only as a Secret; the field is overwritten.
    Secret takePassword() {
        Secret secret(password.peek());
        password.modify([](std::string& typed) {
            std::fill(typed.begin(), typed.end(), '\0');
            typed.clear();
        });
        return secret;
    }
};

// Closes the prompt with the answer, or keeps it open for another try when the
// request refuses the answer.
void confirm(const PromptRequest& request, PromptFields& fields, const SheetControl& sheet) {
    // Without an `accepts` function any answer closes the prompt. The check only peeks at the
    // password, because after acceptance the end handler still has to take it from the field.
    if (request.accepts && !request.accepts(fields.name.peek(), Secret(fields.password.peek()))) {
        // Taken only to empty the field; the name stays, so just the password has to be typed
        // again.
        fields.takePassword().wipe();
        fields.refused.set(true);
        return;
    }
    sheet.confirm();
}

// A refusal in this prompt comes first, with the request's own wording. `retry` belongs to the
// request and is fixed from the start, so its general line shows only until `refused` is set. With
// neither, the row is an empty element.
Element refusalLine(const PromptRequest& request, const PromptFields& fields) {
    if (fields.refused.get())
        return Verbatim(request.refusal)
            .foregroundColor(Color::red)
            .identifier("credential-prompt-error")
            .errorLine("credential-password")
            .id("credential-prompt-error");
    if (request.retry)
        return Verbatim("The name or password you entered is not correct.")
            .foregroundColor(Color::red)
            .errorLine("credential-password");
    return Element();
}

Element promptForm(const PromptRequest& request, const std::shared_ptr<PromptFields>& fields,
                   const SheetControl& sheet) {
    std::vector<Element> rows;
    rows.push_back(Verbatim(request.subtitle));
    rows.push_back(refusalLine(request, *fields));
    rows.push_back(TextField(Verbatim("Name"), bind(fields->name))
                       .disabled(!request.userNameEditable)
                       .identifier("credential-name"));
    rows.push_back(
        SecureField(Verbatim("Password"), bind(fields->password)).identifier("credential-password"));
    return Form({Section(std::move(rows), Verbatim(request.title))})
        .formStyleGrouped()
        .identifier("credential-prompt")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Verbatim("Cancel"), [sheet] { sheet.cancel(); })
                                  .keyboardShortcut(KeyboardShortcut::cancelAction())),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(Verbatim(request.confirmTitle), [request, fields, sheet] {
                                  confirm(request, *fields, sheet);
                              }).keyboardShortcut(KeyboardShortcut::defaultAction()))});
}
} // namespace

CredentialPrompt::CredentialPrompt(std::weak_ptr<ui::Window> fallback) : fallback_(std::move(fallback)) {
    PromptPresenter::install(this);
}

CredentialPrompt::~CredentialPrompt() {
    // Uninstalls only itself: if another presenter has been installed since, that one stays in
    // place.
    if (PromptPresenter::current() == this)
        PromptPresenter::install(nullptr);
}

void CredentialPrompt::present(const PromptRequest& request, std::function<void(PromptAnswer)> answer) {
    // A request that names a window gets that window or none; the fallback is used only when no
    // number was given.
    std::shared_ptr<Window> window =
        request.windowNumber ? Window::withNumber(*request.windowNumber) : fallback_.lock();
    if (!window) {
        // With nowhere to show the sheet, a default answer is queued on the main scheduler instead
        // of being given directly, so the caller's callback does not run inside this call.
        Scheduler::main().async([answer = std::move(answer)] { answer(PromptAnswer{}); });
        return;
    }
    auto fields = std::make_shared<PromptFields>();
    fields->name.setSilently(request.userName);
    // The request is captured by value, because the form and its buttons use it after this call
    // has returned and the caller's reference may be gone.
    window->presentSheet([request, fields](SheetControl sheet) { return promptForm(request, fields, sheet); },
                         [fields, answer = std::move(answer)](bool confirmed) {
                             PromptAnswer result;
                             result.cancelled = !confirmed;
                             if (confirmed) {
                                 result.userName = fields->name.peek();
                                 // Both branches empty the field before the answer goes out: a
                                 // confirmed password moves on as a `Secret`, a cancelled one is
                                 // wiped and left out of the result.
                                 result.password = fields->takePassword();
                             } else {
                                 fields->takePassword().wipe();
                             }
                             answer(std::move(result));
                         });
}

} // namespace pane
