/*
 * Builds the section from the current fields of the controller, row by row into a vector that the
 * Section takes over. Login, method and registration are there for whichever user the controller
 * holds; the token row is added only when that user is the account in AccountsController's `me`.
 * Buttons only start the controller's actions and change nothing here.
 */
#include "single-sign-on/UserSSOView.h"

#include "accounts/AccountsController.h"
#include "single-sign-on/SSOStatusLine.h"
#include "ui/Elements.h"

namespace pane {

namespace {
// The row's name above its status line.
ui::Element nameAndStatus(ui::Element name, ui::Color color, const std::string& status) {
    return ui::VStack({std::move(name), ssoStatusLine(color, status)}, ui::Alignment::leading);
}
} // namespace

ui::Element UserSSOView::body() {
    using namespace ui;
    // The button closures capture the controller through this reference and not the view, so they
    // may outlive the view but not the controller.
    auto& sso = ssoController;
    std::vector<Element> rows{
        LabeledRow(localizedText("Login", "Label for SSO login name."), {Verbatim(sso.userLogin.get())})
            .id("sso-login"),
        LabeledRow(localizedText("Method", "Label for SSO auth method."),
                   {Verbatim(sso.userAuthMethod.get())})
            .id("sso-method"),
    };
    // Stays empty while the action is disabled, which leaves the row in place without a button.
    std::vector<Element> registrationAction;
    if (sso.userRegistrationActionEnabled.get())
        registrationAction.push_back(Button(Verbatim(sso.userRegistrationActionTitle.get()), [&sso] {
                                         sso.startUserRegistrationAction();
                                     }).id("sso-registration-action"));
    rows.push_back(
        LabeledRow(nameAndStatus(localizedText("Registration", "Label for registration status."),
                                 sso.userRegistrationStatusColor.get(), sso.userRegistrationStatus.get()),
                   std::move(registrationAction))
            .id("sso-registration"));
    // Tokens are the logged-in user's only.
    if (sameAccount(sso.user.get().get(), AccountsController::shared().me.get().get())) {
        // Filled like the registration action: the row shows the token status even when no
        // authentication is offered.
        std::vector<Element> authenticate;
        if (sso.userTokenAuthenticationEnabled.get())
            authenticate.push_back(Button(localizedText("Authenticate", "Button title."), [&sso] {
                                       sso.authenticateUser();
                                   }).id("sso-authenticate"));
        rows.push_back(LabeledRow(nameAndStatus(localizedText("Tokens", "Label for SSO token status."),
                                                sso.userTokenStatusColor.get(), sso.userTokenStatus.get()),
                                  std::move(authenticate))
                           .id("sso-tokens"));
    }
    return Section(std::move(rows), localizedText("Mersign", "Section title.")).id("sso-user");
}

} // namespace pane
