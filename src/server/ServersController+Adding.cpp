// Turning the add form into one bind or add request, and the request's
// progress and outcome back into the controller's state.

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "platform/CertificateTrust.h"
#include "platform/ProcessInfo.h"
#include "server/ServersController.h"
#include "shared/Authentication.h"

namespace pane {

namespace {
// The range includes both ends: 5000, 5300 and 5303 count, 5299 and 5304 do not.
bool authenticationFailure(std::int64_t code) {
    return code == 5000 || (code >= 5300 && code <= 5303);
}
} // namespace

// Ends in one of three ways: it waits for the server information, stops at the certificate
// question, or sends a single request. joinAfterInfo calls it again when the awaited information
// has arrived.
void ServersController::addServer() {
    addServerMessage = std::nullopt;
    fetchServerInfoError = std::nullopt;
    // The work item stays set from the scheduling of a fetch until its end, so this covers the
    // delay as well as the running request. A failed or cancelled fetch clears
    // joinAfterInfoReceived, and the add is then dropped.
    if (fetchInfoWorkItem) {
        joinAfterInfoReceived = true;
        progressPercent = 0.0;
        progressStatus =
            localized("Fetching server information…", "Status label next to progress indicator.");
        return;
    }
    if (!checkCertificate())
        return;
    auto request = newServerIsActiveDirectory.peek() ? makeBindRequest() : makeAddRequest();
    // A process running as root passes no authorization; any other passes the shared one.
    if (process_info::effectiveUserID() == 0)
        request->setAuth(nullptr);
    else
        request->setAuth(Authentication::authorization);
    send(request, &ServersController::addFailed);
}

// Asks about the certificate together with the typed address, so the answer can change when only
// the address does. Without a certificate it is false.
bool ServersController::storeTrustsCertificate() const {
    return certificateData && certificate_trust::trustsForSSLServer(*certificateData, serverDomain);
}

// Trust counts only for the address it was given for, and a declined
// certificate is never sent as trusted.
bool ServersController::checkCertificate() {
    // Each pass starts untrusted, so that an earlier address cannot lend its trust to the next add
    // request.
    certificateTrusted_ = false;
    // True means that the add may go on, not that the certificate is trusted: certificateTrusted_
    // is still false here.
    if (!certificateData || declinedCertificates_.contains(*certificateData))
        return true;
    // The question has been put for this address already and is not put again. If neither the
    // store nor trustCACert vouches for the certificate, it is remembered as declined, and the
    // next pass already leaves at the check above.
    if (addressOfServerAskedAboutCATrust == serverDomain) {
        if (storeTrustsCertificate() || trustCACert)
            certificateTrusted_ = true;
        else
            declinedCertificates_.insert(*certificateData);
        return true;
    }
    if (storeTrustsCertificate()) {
        trustCACert = true;
        certificateTrusted_ = true;
        return true;
    }
    // This is the one path that holds the add back. No request exists yet, so addServer has to run
    // again after the answer.
    askForCertificateTrust = true;
    return false;
}

// A bind always carries the credentials, unlike an add, which carries them only for a server that
// requires them. They are not checked for being empty here.
BindingRequestRef ServersController::makeBindRequest() const {
    auto request = BindingRequest::make(BindingRequest::Kind::bind);
    request->setDomainName(serverDomain);
    request->setUserName(userName);
    request->setPassword(password);
    request->setClientComputerID(clientComputerID);
    return request;
}

BindingRequestRef ServersController::makeAddRequest() {
    auto request = BindingRequest::make(BindingRequest::Kind::add);
    // Credentials never go over a clear connection unless the user chose to
    // continue without SSL for this very address.
    const bool sslRequired = serverDomain.empty() || serverDomain != domainWarnedAboutNoSSL;
    const bool requiresAuth = newServerIsQuorrelAndRequiresAuth.peek();
    request->setServerName(serverDomain);
    if (sslRequired)
        request->setUseSSL(true);
    // Exactly one of the two SSL settings is true. If the typed address equals
    // domainWarnedAboutNoSSL, automatic SSL is on and SSL is not demanded; for any other address
    // it is the reverse. An empty address demands SSL even when both strings are empty.
    request->setAutoSSL(!sslRequired);
    // Relies on checkCertificate having just run for the same address, as addServer does before it
    // builds the request.
    request->setAddCertificates(certificateTrusted_);
    if (requiresAuth) {
        request->setUserName(userName);
        request->setPassword(password);
        request->setClientComputerID(clientComputerID);
    } else if (process_info::isServerInstallation()) {
        request->setErrorOnOptionalAuthWithNoCredentials(true);
    }
    // addFailed sets the flag when the computer's name is already taken, so the repeated add
    // overwrites the existing record.
    forceBind = addServerNeedsOverwritten.peek();
    request->setForceBind(forceBind);
    return request;
}

// Moves each reported change to the main queue and runs the step there only if the controller and
// the request both still exist. The request is held weakly, so its own observers do not keep it
// alive. The caller must keep the returned object and invalidate it at the end.
ServersController::ProgressRef ServersController::observeProgress(const BindingRequestRef& request) {
    auto progress = std::make_shared<Progress>();
    const auto weak = weak_from_this();
    const std::weak_ptr<BindingRequest> weakRequest = request;
    const auto schedule = [weak, weakRequest](void (ServersController::*step)(const BindingRequestRef&)) {
        return [weak, weakRequest, step] {
            Scheduler::main().async([weak, weakRequest, step] {
                auto self = weak.lock();
                auto observed = weakRequest.lock();
                if (self && observed)
                    (self.get()->*step)(observed);
            });
        };
    };
    progress->percent = request->observePercentComplete(schedule(&ServersController::updateProgressPercent));
    progress->status = request->observeProgressStatus(schedule(&ServersController::updateProgressStatus));
    return progress;
}

// Adding and removing share this path and differ only in the failure step; finishing and
// cancelling both lead to actionFinished.
void ServersController::send(const BindingRequestRef& request,
                             void (ServersController::*failed)(const BindingRequestRef&)) {
    auto progress = observeProgress(request);
    const auto weak = weak_from_this();
    // The three handlers share the progress object and so keep it alive while the request runs. It
    // is invalidated before the controller is looked up, so observation ends even if the
    // controller is gone.
    const auto handler = [weak, progress](void (ServersController::*step)(const BindingRequestRef&)) {
        return [weak, progress, step](const BindingRequestRef& ended) {
            Task::onMain([weak, progress, step, ended] {
                progress->invalidate();
                if (auto self = weak.lock())
                    (self.get()->*step)(ended);
            });
        };
    };
    // The handlers are attached before the start, so that an early end is not missed.
    request->addErrorHandler(handler(failed));
    request->addFinishHandler(handler(&ServersController::actionFinished));
    request->addCancelHandler(handler(&ServersController::actionFinished));
    request->start();
    action = request;
}

// Progress that arrives after its request ended, or for another request than
// the running one, changes nothing.
void ServersController::updateProgressPercent(const BindingRequestRef& request) {
    if (action.peek() == request)
        progressPercent = request->percentComplete();
}

void ServersController::updateProgressStatus(const BindingRequestRef& request) {
    if (action.peek() == request)
        progressStatus = request->progressStatus();
}

// Tells an ending request whether it may still touch the shared state. Suppose A is cancelled and
// B is started before A's handler arrives: `action` holds B, the result is false, and B keeps its
// progress and form.
bool ServersController::endOwnAction(const BindingRequestRef& request) {
    if (action.peek() == request) {
        action = nullptr;
        return true;
    }
    // Cleared already (a cancel); another running request is left alone.
    return action.peek() == nullptr;
}

// Sorts failures by code. Some reopen the form with a message and keep what was typed, one raises
// the question about the missing SSL, and the others go to reportAddError, which empties the form.
void ServersController::addFailed(const BindingRequestRef& request) {
    if (!endOwnAction(request))
        return;
    progressPercent = -1.0;
    progressStatus = "";
    const auto error = request->error();
    if (!error)
        return;
    const auto code = error->code;
    const bool add = request->kind() == BindingRequest::Kind::add;
    const auto reopen = [this] {
        if (requestMoreInfoClosure)
            requestMoreInfoClosure();
    };
    // Codes that do not fit an unsigned 32-bit integer, such as -1, skip the cases below and are
    // reported directly.
    if (code < 0 || code > 4294967295LL) {
        reportAddError(*error);
    } else if (code == 0 || code == 9003) {
        // Both codes end quietly: no alert is prepared, and the form keeps its values.
        return;
    } else if (authenticationFailure(code)) {
        addServerMessage = localized(
            "Authentication failed. Please check the name and password and try again.", "Section footnotes.");
        addServerMessageTextColor = PlatformColor::systemRed;
        reopen();
    } else if (code == 4102 && add) {
        addServerMessage =
            localized("There is already a computer in the directory with this name. You may choose to "
                      "overwrite it, but this may disable another computer if it is in use.",
                      "Section footnotes.");
        addServerMessageTextColor = PlatformColor::text;
        // The next makeAddRequest turns this into a forced bind. A bind that fails with 4102 does
        // not come here but goes to reportAddError, which has its own text for it.
        addServerNeedsOverwritten = true;
        reopen();
    } else if ((code == 9004 || code == 9005) && add) {
        // 9004 only allows authenticated binding, 9005 also requires it. Either way the flag set
        // below makes the next add request carry the credentials.
        authBindingAllowed = true;
        authBindingRequired = code == 9005;
        addServerMessage = localized(
            "This server requires authenticated binding. Please enter a name and password for the server.",
            "Section footnotes.");
        addServerMessageTextColor = PlatformColor::text;
        newServerIsQuorrelAndRequiresAuth = true;
        // Works in the background, so the form can reopen before the suggested ID is there;
        // updateClientIDClosure hands it over later.
        suggestClientComputerID();
        reopen();
    } else if (code == 9006) {
        warnAboutNoSSL = true;
    } else {
        reportAddError(*error);
    }
}

void ServersController::reportAddError(const BindingError& error) {
    addServerError = error;
    if (error.code == 4001 || error.code == 4202)
        errorMessage = localizedFormat(
            "Your account on the server does not have privileges to overwrite the computer "
            "record “%@”. Please inform the server administrator.",
            "Alert info. Param is computer identifier, which should not be localized.", clientComputerID);
    else if (error.code == 4102)
        errorMessage = localizedFormat("This computer is already using %@ or a matching replica.",
                                       "Alert message.", serverDomain);
    else
        errorMessage = error.localizedDescription;
    logError("Could not add server: " + error.localizedDescription + " (" + std::to_string(error.code) + ".");
    // Has to come last, because the messages above are built from clientComputerID and
    // serverDomain, which the reset empties.
    resetNewServer();
}

// Serves success and cancellation alike, for adding as well as removing, so the form is emptied in
// each case.
void ServersController::actionFinished(const BindingRequestRef& request) {
    if (!endOwnAction(request))
        return;
    progressPercent = -1.0;
    progressStatus = "";
    resetNewServer();
}

// Empties what belongs to one attempt. The certificate, the answer in trustCACert and the declined
// certificates are left alone, so a declined certificate stays declined for the next attempt.
void ServersController::resetNewServer() {
    serverDomain.clear();
    userName.clear();
    password.wipe();
    clientComputerID.clear();
    addServerMessage = std::nullopt;
    newServerIsActiveDirectory = false;
    newServerIsQuorrelAndRequiresAuth = false;
    allRequiredInfoProvided = false;
    addServerNeedsOverwritten = false;
    fetchServerInfoError = std::nullopt;
}

} // namespace pane
