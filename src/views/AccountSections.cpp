#include "views/AccountSections.h"

#include "ui/Elements.h"
#include "views/AvatarView.h"
#include "views/PasswordAction.h"

namespace pane {

using namespace ui;

namespace {
Binding<std::string> bindName(EditedName& field) {
    return {[&field] { return field.get(); }, [&field](std::string text) { field.set(std::move(text)); }};
}

// The password action a shown user section lends the controller, marked with
// the section it belongs to, so that a section going away clears only its own.
struct SectionPasswordAction {
    const void* section;
    std::function<void()> action;
    void operator()() const { action(); }
};

// The warning under a name field, in red; nothing when there is none.
Element warningLine(const std::optional<std::string>& warning, const std::string& field) {
    if (!warning)
        return Element();
    return Verbatim(*warning).foregroundColor(Color::red).errorLine(field).identifier(field + "-warning");
}
} // namespace

UserDetailView::UserDetailView(std::shared_ptr<User> shownUser)
    : accountsController(AccountsController::shared()), user(std::move(shownUser)) {}

Element UserDetailView::body() {
    auto* controller = &accountsController;
    // The picture, centred above the rows.
    const auto shown = user.get();
    Binding<bool> presented{[this] { return showAvatarPicker.get(); },
                            [this](bool value) { showAvatarPicker.set(value); }};
    Element picture =
        HStack(
            {Spacer(),
             Child<AvatarView>([shown, presented] { return std::make_shared<AvatarView>(shown, presented); },
                               [shown](AvatarView& view) { view.user = shown; })
                 .frame(64, 64),
             Spacer()})
            .identifier("picture-header");
    return Section({picture,
                    TextField(Text("Full Name", "Field label."), bindName(controller->editedUserName))
                        .identifier("full-name"),
                    warningLine(controller->userNameWarning.get(), "full-name")})
        .onAppear([this] {
            accountsController.updateChangePasswordState(user.peek());
            accountsController.showPasswordSheet =
                SectionPasswordAction{this, passwordAction(environment().withCurrentWindow,
                                                           accountsController.weak_from_this(), user.peek())};
        })
        .onDisappear([this] {
            const auto* lent = accountsController.showPasswordSheet.target<SectionPasswordAction>();
            if (lent && lent->section == this)
                accountsController.showPasswordSheet = nullptr;
        });
}

} // namespace pane
