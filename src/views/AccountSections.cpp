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

GroupDetailView::GroupDetailView(CurrentWindowAction window, AccountsController& controller,
                                 std::shared_ptr<pane::Group> shownGroup)
    : withCurrentWindow(std::move(window)), accountsController(controller), group(std::move(shownGroup)) {}

Element GroupDetailView::body() {
    auto* controller = &accountsController;
    return Section({TextField(Text("Group Name", "Field label."), bindName(controller->editedGroupName))
                        .identifier("group-name")
                        .focused([this] { return groupNameFocused.get(); },
                                 [this](bool focused) { groupNameFocused = focused; }),
                    warningLine(controller->groupNameWarning.get(), "group-name")});
}

GuestDetailView::GuestDetailView(AccountRef guestAccount, bool inProgress)
    : accountsController(AccountsController::shared()), guest(std::move(guestAccount)), progress(inProgress) {
}

Element GuestDetailView::body() {
    const auto shown = guest.get();
    return Section({Verbatim(shown ? shown->displayName.get() : std::string()).identifier("guest-name")});
}

} // namespace pane
