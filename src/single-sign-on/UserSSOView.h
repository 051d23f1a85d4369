#pragma once
// The single sign-on section of the user detail sheet: the login name, the
// method, the registration with its action, and for the logged-in user the
// tokens with "Authenticate", of the user the controller holds.

#include "single-sign-on/SSOController.h"
#include "ui/View.h"

namespace pane {

class UserSSOView final : public ui::View {
public:
    explicit UserSSOView(SSOController& controller) : ssoController(controller) {}
    ui::Element body() override;

    SSOController& ssoController;
};

} // namespace pane
