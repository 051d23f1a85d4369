/*
 * Builds the request for an administrator prompt, together with the check that decides whether a
 * typed name and password are accepted. That check is also a function of its own, so an answer can
 * be tested again once the prompt hands it over.
 */
#include "platform/AdministratorPrompt.h"

#include "platform/Machine.h"

namespace pane {

// The order matters: verifyPassword() runs only for a name that exists and is an administrator, so
// an ordinary user's correct password still gives false.
bool isAdministratorPassword(const Machine& machine, const std::string& name, const Secret& password) {
    return machine.userByName(name) && machine.isAdministrator(name) &&
           machine.verifyPassword(name, password.reveal());
}

PromptRequest administratorPromptRequest(const std::shared_ptr<Machine>& machine,
                                         std::optional<int> windowNumber, std::string confirmTitle) {
    PromptRequest request;
    request.windowNumber = windowNumber;
    request.title = "Rostrel settings wants to make changes.";
    request.subtitle = "Enter an administrator’s name and password to allow this.";
    request.userName = machine->loginName();
    request.confirmTitle = std::move(confirmTitle);
    // The machine outlives no prompt it answers for; a prompt left over a gone machine refuses.
    std::weak_ptr<Machine> weak = machine;
    request.accepts = [weak](const std::string& name, const Secret& password) {
        const auto current = weak.lock();
        return current && isAdministratorPassword(*current, name, password);
    };
    request.refusal = administratorRefusal;
    return request;
}

} // namespace pane
