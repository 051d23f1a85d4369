// The mobile-account row, which opens the mobile home sheet without asking
// (the sheet's own "Create…" asks), and the single sign-on rows.

#include "network/MobileHomeView.h"
#include "single-sign-on/UserSSOView.h"
#include "ui/Elements.h"
#include "views/UserDetailView.h"

namespace pane {

using namespace ui;

Element UserDetailView::mobileAccountSection() {
    // The view inside the sheet is given the same binding, so a write from either side lands in
    // showMobileHomeView and opens or closes the one sheet.
    Binding<bool> presented{[this] { return showMobileHomeView.get(); },
                            [this](bool value) { showMobileHomeView = value; }};
    Element row = LabeledRow(Text("Mobile account", "Label for mobile account."),
                             {Button(Text("Create…", "Button label."), [this] { showMobileAccount(); })
                                  .identifier("create-mobile-account")})
                      .identifier("mobile-account-row")
                      .sheet(presented, [presented] {
                          return Child<MobileHomeView>(
                                     [presented] { return std::make_shared<MobileHomeView>(presented); })
                              .id("mobile-home");
                      });
    return Section({std::move(row)}).identifier("mobile-account-section");
}

void UserDetailView::showMobileAccount() {
    // The controller prepares first, because setting the flag is what brings the sheet up; the
    // other way round, the sheet could start from state that is not ready yet.
    accountsController.prepareForShowingMobileAccount();
    showMobileHomeView = true;
}

Element UserDetailView::singleSignOnSection() {
    // The factory captures the shared controller's address rather than this view, so it does not
    // depend on how long the view lives.
    return Child<UserSSOView>([sso = &ssoController] { return std::make_shared<UserSSOView>(*sso); })
        .id("user-sso");
}

} // namespace pane
