/*
 * Turns the answer to an administrator prompt into an Authorization. Both public entries lead to
 * perform(), which presents the request, checks the answer, packs the name, password and uid with
 * the registered rights, and leaves the result in the shared configuration. Failure, cancellation
 * and success alike reach the caller through deliver().
 */
#include "platform/AuthenticatedOperation.h"

#include <string>

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AdministratorPrompt.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/Machine.h"
#include "platform/PromptPresenter.h"

namespace pane {

namespace {
// The queued task owns the reply and its results, so they outlive the prompt callback that
// produced them.
void deliver(AuthorizationReply reply, std::shared_ptr<Authorization> authorization,
             std::optional<PlatformError> error) {
    Scheduler::global().async([reply = std::move(reply), authorization = std::move(authorization),
                               error = std::move(error)] { reply(authorization, error); });
}
} // namespace

void AuthenticatedOperation::performForWindowID(int windowNumber, AuthorizationReply reply) {
    perform(windowNumber, std::move(reply));
}

void AuthenticatedOperation::performWithAuthorization(AuthorizationReply reply) {
    perform(std::nullopt, std::move(reply));
}

void AuthenticatedOperation::perform(std::optional<int> windowNumber, AuthorizationReply reply) {
    auto* presenter = PromptPresenter::current();
    std::shared_ptr<Machine> machine = AccountAdministration::machine();
    if (!presenter || !machine) {
        deliver(std::move(reply), nullptr,
                PlatformError{authorization_status::interactionNotAllowed,
                              "No administrator prompt can be shown."});
        return;
    }
    const PromptRequest request = administratorPromptRequest(machine, windowNumber, "Modify Settings");
    // The callback shares ownership of the machine, so the machine is still there when the answer
    // comes; the request's own check holds it only weakly.
    presenter->present(request, [reply = std::move(reply), machine](PromptAnswer answer) mutable {
        if (answer.cancelled) {
            deliver(
                std::move(reply), nullptr,
                PlatformError{authorization_status::canceled, "The authorization was canceled by the user."});
            return;
        }
        const auto user = machine->userByName(answer.userName);
        // The answer is checked here whatever the prompt accepted, against the machine as it is
        // now; the user is looked up separately because its uid is needed below.
        if (!user || !isAdministratorPassword(*machine, answer.userName, answer.password)) {
            deliver(std::move(reply), nullptr,
                    PlatformError{authorization_status::denied,
                                  "The administrator name or password is incorrect"});
            return;
        }
        std::map<std::string, std::vector<Secret>> items;
        items["username"].emplace_back(answer.userName);
        items["password"].push_back(answer.password);
        items["uid"].emplace_back(std::to_string(user->uid));
        auto authorization =
            std::make_shared<Authorization>(AuthenticationConfiguration::shared().rights(), std::move(items));
        // This must come before deliver(), which takes the pointer away, and it lets the reply
        // find the authorization in the configuration.
        AuthenticationConfiguration::shared().hold(authorization);
        deliver(std::move(reply), std::move(authorization), std::nullopt);
    });
}

} // namespace pane
