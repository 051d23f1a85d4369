// Removing a directory server or unbinding from an Active Directory domain,
// and the one cancel for every kind of request.

#include "foundation/Log.h"
#include "server/ServersController.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
constexpr const char* localServerAddress = "127.0.0.1";
} // namespace

BindingRequestRef ServersController::makeRemoveRequest(const Server& server) const {
    if (server.type() == Server::ServerType::quorrel) {
        auto request = BindingRequest::make(BindingRequest::Kind::remove);
        // The local server is listed under its label; the service knows its address.
        request->setServerName(server.isLocalServer ? localServerAddress : server.name.peek());
        return request;
    }
    auto request = BindingRequest::make(BindingRequest::Kind::unbind);
    request->setUserName(userName);
    request->setPassword(password);
    return request;
}

void ServersController::remove(const Server& server) {
    fetchServerInfoError = std::nullopt;
    auto request = makeRemoveRequest(server);
    request->setForceUnbind(true);
    request->setAuth(Authentication::authorization);
    send(request, &ServersController::removeFailed);
}

void ServersController::removeFailed(const BindingRequestRef& request) {
    if (!endOwnAction(request))
        return;
    progressPercent = -1.0;
    progressStatus = "";
    resetNewServer();
    const auto error = request->error();
    if (!error || error->code == 0)
        return;
    if (request->kind() == BindingRequest::Kind::unbind && error->code == 4001) {
        logError(
            "Unbound from Active Directory without proper credentials. Computer record will remain in Active "
            "Directory.");
        return;
    }
    logError("Could not remove server: " + error->localizedDescription + ".");
    if (error->code == 9003)
        return;
    removeServerError = error;
    errorMessage = error->localizedDescription;
}

void ServersController::cancel() {
    if (const auto running = action.peek())
        running->cancel();
    action = nullptr;
    showFetchInfoProgress = false;
    progressPercent = -1.0;
    progressStatus = "";
    resetNewServer();
    // A scheduled fetch and a confirmation waiting for it end here too, or the
    // add would go on later with the emptied form.
    if (fetchInfoWorkItem) {
        fetchInfoWorkItem->cancel();
        fetchInfoWorkItem = nullptr;
    }
    joinAfterInfoReceived = false;
    currentFetch_ = nullptr;
}

} // namespace pane
