/*
 * Runs the password sheet as a chain of prompts. ask presents one; a refused answer calls ask
 * again with retry set and passes the same completion on, until the user cancels or an answer is
 * accepted. The public fields are read when the prompt is built and some again when the answer
 * arrives, so changing them while it is up matters. The controller must be owned by a shared_ptr,
 * because the callbacks keep it alive through shared_from_this.
 */
#include "platform/PasswordSheetController.h"

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/Authorization.h"
#include "platform/Machine.h"
#include "platform/PromptPresenter.h"

namespace pane {

void PasswordSheetController::beginSheetForWindow(
    int windowNumber, std::function<void(bool, std::optional<PlatformError>)> completion) {
    ask(windowNumber, false, std::move(completion));
}

void PasswordSheetController::ask(int windowNumber, bool retry,
                                  std::function<void(bool, std::optional<PlatformError>)> completion) {
    auto* presenter = PromptPresenter::current();
    std::shared_ptr<Machine> machine = AccountAdministration::machine();
    if (!presenter || !machine) {
        // Queued rather than called directly, so the completion does not run inside the caller's
        // own beginSheetForWindow call.
        Scheduler::main().async([completion = std::move(completion)] {
            completion(false, PlatformError{authorization_status::interactionNotAllowed,
                                            "No password sheet can be shown."});
        });
        return;
    }
    PromptRequest request;
    request.windowNumber = windowNumber;
    request.title = title;
    request.subtitle = subtitle;
    request.userName = userName;
    request.userNameEditable = userNameEditable;
    request.confirmTitle = unlockButtonTitle;
    request.offersBiometrics = !inhibitFingerprint;
    request.retry = retry;
    // A sheet that skips verification without a delegate leaves the check to its
    // caller (the name shown may be a full name).
    const bool callerChecks = skipsVerification && !delegate.lock();
    // The prompt stays up for another try until the named user's password is typed.
    if (!callerChecks)
        request.accepts = [machine, self = shared_from_this()](const std::string& name,
                                                               const Secret& password) {
            // With a fixed user name, whatever name the prompt passes is ignored and the
            // configured user is checked. The answer handler below chooses the name by the same
            // rule.
            const std::string asked = self->userNameEditable ? name : self->userName;
            return machine->userByName(asked) && machine->verifyPassword(asked, password.reveal());
        };
    request.refusal = "The name or password you entered is not correct.";
    // The handler is mutable because completion is moved out of it. Each path hands completion on
    // to one place and then ends, so no two paths report for the same answer.
    presenter->present(request, [self = shared_from_this(), windowNumber, machine,
                                 completion = std::move(completion)](PromptAnswer answer) mutable {
        if (answer.cancelled) {
            Scheduler::main().async([completion = std::move(completion)] {
                completion(false,
                           PlatformError{authorization_status::canceled, "The user canceled the sheet."});
            });
            return;
        }
        const std::string name = self->userNameEditable ? answer.userName : self->userName;
        const auto user = machine->userByName(name);
        // Worked out afresh because the delegate is held weakly and may have gone while the prompt
        // was up. Three cases follow: skipping without a delegate accepts the answer as typed,
        // skipping with a delegate still requires a known user, and otherwise both user and
        // password must match.
        const bool leftToCaller = self->skipsVerification && !self->delegate.lock();
        if (!leftToCaller && (!user || (!self->skipsVerification &&
                                        !machine->verifyPassword(name, answer.password.reveal())))) {
            self->ask(windowNumber, true, std::move(completion));
            return;
        }
        // This must follow the check above, since it moves the password out of the answer, and
        // precede the delegate call, so that the delegate finds the credential in the context.
        self->context_->setCredential(passwordCredentialType, std::move(answer.password));
        auto target = self->delegate.lock();
        // The user can be missing here only when the check was left to the caller. There is then
        // no uid to pass on, and the sheet ends in success.
        if (!target || !user) {
            Scheduler::main().async([completion = std::move(completion)] { completion(true, std::nullopt); });
            return;
        }
        target->unverifiedDataEntered(
            static_cast<std::uint32_t>(user->uid),
            [self, windowNumber, completion = std::move(completion)](int action) mutable {
                // The delegate should reply once, as the first reply moves completion away. Any
                // action other than accept, not just passwordSheetRefuse, brings the prompt back.
                if (action == passwordSheetAccept) {
                    Scheduler::main().async(
                        [completion = std::move(completion)] { completion(true, std::nullopt); });
                    return;
                }
                self->ask(windowNumber, true, std::move(completion));
            });
    });
}

} // namespace pane
