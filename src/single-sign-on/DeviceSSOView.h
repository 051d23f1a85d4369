#pragma once
// This computer's single sign-on row: the identity provider's icon and name
// above the registration status, with the device's action.

#include "single-sign-on/SSOController.h"
#include "ui/View.h"

namespace pane {

class DeviceSSOView final : public ui::View {
public:
    explicit DeviceSSOView(SSOController& controller) : ssoController(controller) {}
    ui::Element body() override;

    SSOController& ssoController;
};

} // namespace pane
