/*
 * Builds the device's row from the controller's current values and passes clicks back to the
 * controller.
 */
#include "single-sign-on/DeviceSSOView.h"

#include "single-sign-on/SSOStatusLine.h"
#include "ui/Elements.h"

namespace pane {

ui::Element DeviceSSOView::body() {
    using namespace ui;
    auto& sso = ssoController;
    Element label = HStack(
        {Image(ssoIconContent(sso.identityProviderIcon.get())).id("sso-icon"),
         VStack({Verbatim(sso.identityProviderName.get()),
                 ssoStatusLine(sso.deviceRegistrationStatusColor.get(), sso.deviceRegistrationStatus.get())},
                Alignment::leading)});
    std::vector<Element> action;
    // A disabled action leaves the list empty, so the row has no button. The handler refers to the
    // controller, not to this view, so the controller must outlive it.
    if (sso.deviceRegistrationActionEnabled.get())
        action.push_back(Button(Verbatim(sso.deviceRegistrationActionTitle.get()), [&sso] {
                             sso.startDeviceAction();
                         }).id("sso-device-action"));
    return LabeledRow(std::move(label), std::move(action)).id("sso-device");
}

} // namespace pane
