#include "views/AuthenticatedAction.h"

#include <utility>

#include "foundation/Scheduler.h"
#include "ui/Window.h"

namespace pane {

namespace {

struct FollowUp {
    std::weak_ptr<const void> owner;
    std::function<void()> action;
    std::function<void(AuthResult)> onFailure;

    bool wants(AuthResult result) const { return result == AuthResult::succeeded || onFailure; }

    // On the main queue; the owner is held for the length of the call.
    void run(AuthResult result) const {
        const auto alive = owner.lock();
        if (!alive)
            return;
        if (result == AuthResult::succeeded)
            action();
        else
            onFailure(result);
    }
};

} // namespace

void authenticateThen(const ui::CurrentWindowAction& window, std::weak_ptr<const void> owner,
                      std::function<void()> action, std::function<void(AuthResult)> onFailure,
                      AuthenticationRequest request) {
    if (owner.expired())
        return;
    auto followUp =
        std::make_shared<const FollowUp>(FollowUp{std::move(owner), std::move(action), std::move(onFailure)});
    // The completion arrives off the main queue: hop back before touching the view.
    auto completion = [followUp](AuthResult result) {
        if (followUp->wants(result))
            Task::onMain([followUp, result] { followUp->run(result); });
    };
    window([&](std::shared_ptr<ui::Window> shown) {
        Authentication::perform(request.options, request.onlyAllow, shown.get(), std::move(completion));
    });
}

} // namespace pane
