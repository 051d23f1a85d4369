#include "views/AccountSections.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
Binding<std::string> bindName(EditedName& field) {
    return {[&field] { return field.get(); }, [&field](std::string text) { field.set(std::move(text)); }};
}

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
    return Section({TextField(Text("Full Name", "Field label."), bindName(controller->editedUserName))
                        .identifier("full-name"),
                    warningLine(controller->userNameWarning.get(), "full-name")})
        .onAppear([this] { accountsController.updateChangePasswordState(user.peek()); });
}

} // namespace pane
