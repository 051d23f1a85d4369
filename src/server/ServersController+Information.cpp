// Asking the directory-binding service what the typed server is, a short
// while after the last edit of its address.

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "server/ServersController.h"

namespace pane {

namespace {
// Each edit restarts the wait: edits at 0 and 0.3 lead to one fetch, at 0.8.
constexpr double fetchDelay = 0.5;
} // namespace

// Cancelling the work item stops only a fetch that has not started. One already running is
// superseded instead: currentFetch_ moves on to the new request, and isCurrentFetch then turns the
// old one away.
void ServersController::fetchServerInfo(const std::string& domain) {
    if (fetchInfoWorkItem)
        fetchInfoWorkItem->cancel();
    fetchServerInfoError = std::nullopt;
    serverDomain = domain;
    if (domain.empty()) {
        showFetchInfoProgress = false;
        // Nothing is scheduled any more, so a confirmation cannot wait for it,
        // and a request still running answers for an address no longer typed.
        fetchInfoWorkItem = nullptr;
        currentFetch_ = nullptr;
        return;
    }
    // Progress shows from the moment of the edit, through the delay and the request.
    showFetchInfoProgress = true;
    auto request = BindingRequest::make(BindingRequest::Kind::serverInfo);
    request->setServerName(domain);
    const auto weak = weak_from_this();
    const auto onMain = [weak](void (ServersController::*step)(const BindingRequestRef&)) {
        return [weak, step](const BindingRequestRef& ended) {
            Task::onMain([weak, step, ended] {
                if (auto self = weak.lock())
                    (self.get()->*step)(ended);
            });
        };
    };
    request->addErrorHandler(onMain(&ServersController::fetchInfoFailed));
    request->addFinishHandler(onMain(&ServersController::fetchInfoFinished));
    request->addCancelHandler(onMain(&ServersController::fetchInfoCancelled));
    // Set while the request is still waiting, so that an older one ending during the delay is
    // already recognised as superseded.
    currentFetch_ = request;
    // The work item owns the request through the delay but holds the controller weakly; if the
    // controller is gone by then, nothing starts.
    fetchInfoWorkItem = WorkItem::make([weak, request] {
        if (auto self = weak.lock())
            self->startFetch(request);
    });
    Scheduler::main().asyncAfter(fetchDelay, fetchInfoWorkItem);
}

void ServersController::startFetch(const BindingRequestRef& request) {
    // A certificate of another address must not answer for this one.
    if (certificateAddress_ != request->address()) {
        certificateData = std::nullopt;
        certificateAddress_ = std::nullopt;
    }
    request->start();
    // Makes the running fetch reachable for cancel(), which works on whatever `action` holds.
    action = request;
}

// Every end step of a fetch asks this first. If the address changes from A to B while A is being
// fetched, A's late result is dropped here, and `action` is cleared only if it still holds A.
bool ServersController::isCurrentFetch(const BindingRequestRef& request) {
    if (request && request == currentFetch_)
        return true;
    // A superseded request changes nothing but its own hold on `action`.
    if (action.peek() == request)
        action = nullptr;
    return false;
}

void ServersController::fetchInfoFinished(const BindingRequestRef& request) {
    if (!isCurrentFetch(request))
        return;
    action = nullptr;
    showFetchInfoProgress = false;
    const auto results = request->results();
    // Missing results are read as an empty list: no Active Directory domain and no certificate.
    readResults(results.value_or(std::vector<BindingValue>{}));
    // Records which address the certificate came from; startFetch compares it with the next
    // address and drops the certificate if they differ.
    if (certificateData)
        certificateAddress_ = request->address();
    // Must be cleared before joinAfterInfo, or addServer would take the fetch for unfinished and
    // wait again.
    fetchInfoWorkItem = nullptr;
    currentFetch_ = nullptr;
    joinAfterInfo();
}

// The results go by position: first whether it is an Active Directory domain, then the domain
// name, then the certificate bytes. An entry that is absent or of another type counts as not
// given.
void ServersController::readResults(const std::vector<BindingValue>& results) {
    const auto entry = [&](std::size_t index) -> const BindingValue* {
        return index < results.size() ? &results[index] : nullptr;
    };
    const auto* isActiveDirectory = entry(0) ? std::get_if<bool>(entry(0)) : nullptr;
    if (isActiveDirectory) {
        newServerIsActiveDirectory = *isActiveDirectory;
        if (*isActiveDirectory)
            suggestClientComputerID();
        // Only a domain names itself: an empty or a directory server's name
        // would leave the form without an address.
        const auto* domain = entry(1) ? std::get_if<std::string>(entry(1)) : nullptr;
        if (*isActiveDirectory && domain && !domain->empty())
            serverDomain = *domain;
    } else {
        newServerIsActiveDirectory = false;
    }
    const auto* certificate = entry(2) ? std::get_if<BindingBytes>(entry(2)) : nullptr;
    if (certificate && !certificate->empty())
        certificateData = *certificate;
    else
        certificateData = std::nullopt;
}

// Takes up an add that addServer put off. The flag is cleared first, so one confirmation leads to
// one add at most.
void ServersController::joinAfterInfo() {
    if (!joinAfterInfoReceived)
        return;
    joinAfterInfoReceived = false;
    const bool needsCredentials =
        newServerIsActiveDirectory.peek() || newServerIsQuorrelAndRequiresAuth.peek();
    // The form was confirmed before the kind of server was known. If it turns out to need a name
    // and password that are still empty, the progress is withdrawn and the form comes back with a
    // message, and no request is sent.
    if (needsCredentials && (userName.empty() || password.empty())) {
        progressPercent = -1.0;
        progressStatus = "";
        addServerMessage =
            localized("This server requires authentication. Please enter a name and password for the "
                      "server.",
                      "Section footnotes.");
        addServerMessageTextColor = PlatformColor::text;
        if (requestMoreInfoClosure)
            requestMoreInfoClosure();
        return;
    }
    addServer();
}

void ServersController::fetchInfoFailed(const BindingRequestRef& request) {
    if (!isCurrentFetch(request))
        return;
    action = nullptr;
    showFetchInfoProgress = false;
    progressPercent = -1.0;
    progressStatus = "";
    newServerIsActiveDirectory = false;
    certificateData = std::nullopt;
    certificateAddress_ = std::nullopt;
    // A missing error or code 0 still ends the fetch, but without a message.
    if (const auto error = request->error(); error && error->code != 0)
        reportFetchInfoError(*error);
    fetchInfoWorkItem = nullptr;
    // An add that waited for this information is dropped; the user has to confirm again.
    joinAfterInfoReceived = false;
    currentFetch_ = nullptr;
}

// Unlike a failure, a cancelled fetch keeps the certificate and the kind of server already known,
// and reports nothing.
void ServersController::fetchInfoCancelled(const BindingRequestRef& request) {
    if (!isCurrentFetch(request))
        return;
    action = nullptr;
    showFetchInfoProgress = false;
    fetchInfoWorkItem = nullptr;
    joinAfterInfoReceived = false;
    currentFetch_ = nullptr;
}

void ServersController::reportFetchInfoError(const BindingError& error) {
    fetchServerInfoError = error;
    errorMessage = error.localizedDescription;
    logError("Could not fetch server info: " + error.localizedDescription + " (" +
             std::to_string(error.code) + ".");
}

// Blanks the ID at once, calculates the suggestion off the main queue and stores it back on the
// main queue. The weak reference lets the controller go away during the calculation.
void ServersController::suggestClientComputerID() {
    clientComputerID = "";
    Scheduler::global(Priority::defaultPriority).async([weak = weak_from_this()] {
        auto suggestion = directory_binding::calculateSuggestedComputerID();
        Scheduler::main().async([weak, suggestion = std::move(suggestion)] {
            auto self = weak.lock();
            if (!self)
                return;
            self->clientComputerID = suggestion;
            if (self->updateClientIDClosure)
                self->updateClientIDClosure(suggestion);
        });
    });
}

// The address alone is enough for a directory server that does not require authentication. A
// domain or an authenticated server also needs name, password and computer ID. The flag is worked
// out only when this is called, so call it after changing one of these values.
void ServersController::updateAllRequiredInfoProvided() {
    bool provided = !serverDomain.empty();
    if (newServerIsActiveDirectory.peek() || newServerIsQuorrelAndRequiresAuth.peek())
        provided = provided && !userName.empty() && !password.empty() && !clientComputerID.empty();
    allRequiredInfoProvided = provided;
}

} // namespace pane
