#pragma once
// The host of a user's picture editor inside an account row. It draws nothing;
// while `presented` is true the editor is open, and the editor sets it back to
// false when editing finishes.

#include <memory>

#include "core/Account.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class AvatarView final : public ui::View {
public:
    AvatarView(std::shared_ptr<User> shownUser, ui::Binding<bool> isPresented)
        : user(std::move(shownUser)), presented(std::move(isPresented)) {}
    ui::Element body() override;

    std::shared_ptr<User> user;
    ui::Binding<bool> presented;
};

} // namespace pane
