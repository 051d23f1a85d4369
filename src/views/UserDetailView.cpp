/*
 * Builds the user's section of the detail sheet from the observed state of the shared accounts and
 * single sign-on controllers. The identity section comes first, and the administrator,
 * mobile-account and sign-on sections follow, each on its own condition. While the identity
 * section is on screen, the controller holds a callable that leads back into this view: appearing
 * lends it and disappearing takes it back. Edits of the full name go straight to the controller,
 * so the view's own state is the shown user and the flags for focus, sheets and alerts.
 */
#include "views/UserDetailView.h"

#include "foundation/Scheduler.h"
#include "ui/Elements.h"
#include "views/AvatarView.h"

namespace pane {

using namespace ui;

namespace {
constexpr double pictureSide = 64;

// The password action a shown user section lends the controller, marked with
// the section it belongs to, so that a section going away clears only its own:
// a deep link that swaps users finds the new one's.
struct SectionPasswordAction {
    // Used only as an address to compare, not to reach the section; the weak pointer below does
    // that and yields nothing once the view is gone.
    const void* section;
    std::weak_ptr<UserDetailView> view;
    void operator()() const {
        if (const auto shown = view.lock())
            shown->requestPasswordSheet();
    }
};
} // namespace

UserDetailView::UserDetailView(std::shared_ptr<User> shownUser)
    : accountsController(AccountsController::shared()), ssoController(SSOController::shared()),
      user(std::move(shownUser)) {}

// While the logged-in user is unknown this is false, and requestPasswordSheet() then takes the
// path through an administrator.
bool UserDetailView::isOwnAccount() const {
    const auto current = accountsController.me.get();
    const auto shown = user.get();
    return current && shown && sameAccount(current.get(), shown.get());
}

Element UserDetailView::body() {
    const auto shown = user.get();
    if (!shown)
        return Element();
    std::vector<Element> parts{identitySection()};
    const auto record = shown->userRecord();
    // A user without a record still gets this section; only a record that is an identity leaves it
    // out.
    if (!record || !record->isIdentity())
        parts.push_back(administratorSection());
    if (accountsController.createMobileHomeAllowed.get() || accountsController.debugMobileHomeSet)
        parts.push_back(mobileAccountSection());
    if (shown->ssoEnabled.get())
        parts.push_back(singleSignOnSection());
    return ui::Group(std::move(parts));
}

Element UserDetailView::identitySection() {
    std::vector<Element> rows{fullNameRow()};
    // An empty element means there is no password row, and it must not be added as a blank one.
    if (auto row = passwordRow(); !row.empty())
        rows.push_back(std::move(row));
    return Section(std::move(rows), pictureHeader())
        .identifier("identity-section")
        .onAppear([this] {
            // The password state is brought up to date for this user before the action is lent, so
            // a deep link meets the current state.
            accountsController.updateChangePasswordState(user.peek());
            lendPasswordAction();
            // The focus is cleared in a task instead of at once. The task may run after the view
            // is gone, hence the weak reference.
            Task::onMain([self = weak_from_this()] {
                if (const auto view = self.lock())
                    view->userNameFocused = false;
            });
        })
        .onDisappear([this] { takeBackPasswordAction(); });
}

Element UserDetailView::pictureHeader() {
    const auto shown = user.peek();
    Binding<bool> presented{[this] { return showAvatarPicker.get(); },
                            [this](bool value) { showAvatarPicker = value; }};
    Element avatar =
        Child<AvatarView>([shown, presented] { return std::make_shared<AvatarView>(shown, presented); })
            .id("avatar")
            .frame(pictureSide, pictureSide, Alignment::center);
    return HStack({Spacer(), std::move(avatar), Spacer()}).identifier("user-header");
}

Element UserDetailView::fullNameRow() {
    auto& controller = accountsController;
    const auto label = Text("User name", "Label for user name.");
    // A mobile account's name is shown as plain text; the editable field below is for the other
    // accounts.
    if (controller.isMobileAccount.get())
        return LabeledRow(label, {Verbatim(controller.editedUserName.get()).identifier("full-name")})
            .identifier("full-name-row");
    std::vector<Element> labelParts{label};
    if (const auto& warning = controller.userNameWarning.get())
        labelParts.push_back(Verbatim(*warning)
                                 .foregroundColor(Color::red)
                                 .errorLine("full-name")
                                 .identifier("full-name-warning"));
    // Both closures capture the address of the controller's value, not this view, so each edit is
    // written there directly and the controller has to outlive the field.
    auto* edited = &controller.editedUserName;
    Binding<std::string> name{[edited] { return edited->get(); },
                              [edited](std::string text) { edited->set(std::move(text)); }};
    return TextField(VStack(std::move(labelParts), Alignment::leading), name)
        .identifier("full-name")
        .focused([this] { return userNameFocused.get(); },
                 [this](bool focused) { userNameFocused = focused; });
}

void UserDetailView::lendPasswordAction() {
    // The assignment replaces whatever another section had lent, so the section that appeared last
    // is the one a deep link reaches.
    accountsController.showPasswordSheet = SectionPasswordAction{this, weak_from_this()};
}

void UserDetailView::takeBackPasswordAction() {
    // The target is null when the slot is empty or holds another kind of callable. If section B
    // appears before section A disappears, the slot already names B, and A leaves it alone.
    const auto* lent = accountsController.showPasswordSheet.target<SectionPasswordAction>();
    if (lent && lent->section == this)
        accountsController.showPasswordSheet = nullptr;
}

} // namespace pane
