/*
 * Holds the state of one directory request behind its mutex: setters fill the options and a log,
 * start() queues binding_backends::run, and the backend answers through reportProgress(), finish()
 * or fail(). Both endings and cancel() meet in end(), where the first call to arrive picks the
 * handlers and later ones do nothing. Callbacks and handlers are copied under a lock and called
 * after its release, so they may call back into the request. The free functions at the end answer
 * from the machine's directory-binding section, read afresh on each call.
 */
#include "platform/DirectoryBinding.h"

#include <unistd.h>

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryBindingBackends.h"
#include "platform/Machine.h"
#include "platform/sections/DirectoryBindingSection.h"

namespace pane {

// Dropping the callback also releases what it captured, although the request still holds the
// shared state. A callback that tell() has already copied still runs.
void BindingObservation::invalidate() {
    if (!state_)
        return;
    std::lock_guard lock(state_->mutex);
    state_->valid = false;
    state_->callback = nullptr;
}

// A default-constructed observation has no state and counts as invalid.
bool BindingObservation::valid() const {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->valid;
}

std::shared_ptr<BindingRequest> BindingRequest::make(Kind kind) {
    // The constructor is private, so std::make_shared could not reach it. A shared_ptr has to own
    // the request because start() and end() call shared_from_this().
    return std::shared_ptr<BindingRequest>(new BindingRequest(kind));
}

// Takes no lock itself: the setters call it with mutex_ held, and locking that mutex twice on one
// thread is not allowed.
void BindingRequest::log(std::string entry) {
    setterLog_.push_back(std::move(entry));
}

namespace {
std::string text(bool on) {
    return on ? "true" : "false";
}
} // namespace

void BindingRequest::setServerName(const std::string& name) {
    std::lock_guard lock(mutex_);
    options_.serverName = name;
    log("setServerName: " + name);
}
void BindingRequest::setDomainName(const std::string& name) {
    std::lock_guard lock(mutex_);
    options_.domainName = name;
    log("setDomainName: " + name);
}
void BindingRequest::setUserName(const std::string& name) {
    std::lock_guard lock(mutex_);
    options_.userName = name;
    log("setUserName: " + name);
}
void BindingRequest::setPassword(const Secret& password) {
    std::lock_guard lock(mutex_);
    options_.password = password;
    log("setPassword: <set>");
}
void BindingRequest::setClientComputerID(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    options_.clientComputerID = identifier;
    log("setClientComputerID: " + identifier);
}
void BindingRequest::setUseSSL(bool on) {
    std::lock_guard lock(mutex_);
    // The switches are optionals, so an explicit false stays distinct from a setter that was never
    // called.
    options_.useSSL = on;
    log("setUseSSL: " + text(on));
}
void BindingRequest::setAutoSSL(bool on) {
    std::lock_guard lock(mutex_);
    options_.autoSSL = on;
    log("setAutoSSL: " + text(on));
}
void BindingRequest::setAddCertificates(bool on) {
    std::lock_guard lock(mutex_);
    options_.addCertificates = on;
    log("setAddCertificates: " + text(on));
}
void BindingRequest::setErrorOnOptionalAuthWithNoCredentials(bool on) {
    std::lock_guard lock(mutex_);
    options_.errorOnOptionalAuthWithNoCredentials = on;
    log("setErrorOnOptionalAuthWithNoCredentials: " + text(on));
}
void BindingRequest::setForceBind(bool on) {
    std::lock_guard lock(mutex_);
    options_.forceBind = on;
    log("setForceBind: " + text(on));
}
void BindingRequest::setForceUnbind(bool on) {
    std::lock_guard lock(mutex_);
    options_.forceUnbind = on;
    log("setForceUnbind: " + text(on));
}
void BindingRequest::setAuth(std::shared_ptr<Authorization> authorization) {
    std::lock_guard lock(mutex_);
    // Logged before the move below, which leaves the parameter null.
    log(std::string("setAuth: ") + (authorization ? "<authorization>" : "<none>"));
    options_.authorization = std::move(authorization);
}

std::vector<std::string> BindingRequest::setterLog() const {
    std::lock_guard lock(mutex_);
    return setterLog_;
}

// Handlers must be added before the request ends, because end() copies the list once. A handler
// should use the request it is passed: the lists are kept after the end, so one that captures a
// shared pointer to its own request would keep that request alive.
void BindingRequest::addErrorHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    errorHandlers_.push_back(std::move(handler));
}
void BindingRequest::addFinishHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    finishHandlers_.push_back(std::move(handler));
}
void BindingRequest::addCancelHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    cancelHandlers_.push_back(std::move(handler));
}

void BindingRequest::start() {
    {
        std::lock_guard lock(mutex_);
        // A second start does nothing, and a request cancelled before its start never reaches a
        // backend.
        if (started_ || ended_)
            return;
        started_ = true;
    }
    // The captured shared pointer keeps the request alive while the backend runs, even if the
    // caller has dropped it.
    Scheduler::global(Priority::userInitiated).async([self = shared_from_this()] {
        binding_backends::run(self);
    });
}

void BindingRequest::cancel() {
    // Nothing here interrupts a running backend; it can poll ended(), and whatever it reports
    // later is dropped.
    end(End::cancel);
}

double BindingRequest::percentComplete() const {
    std::lock_guard lock(mutex_);
    return percent_;
}
std::string BindingRequest::progressStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}
std::optional<BindingError> BindingRequest::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
std::optional<std::vector<BindingValue>> BindingRequest::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

// The state is filled before it joins the list, so no other thread sees it half made. The callback
// is not called for the present value, only when a later report changes it.
BindingObservation BindingRequest::observePercentComplete(std::function<void()> callback) {
    auto state = std::make_shared<BindingObservation::State>();
    state->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    percentObservers_.push_back(state);
    return BindingObservation(state);
}
BindingObservation BindingRequest::observeProgressStatus(std::function<void()> callback) {
    auto state = std::make_shared<BindingObservation::State>();
    state->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    statusObservers_.push_back(state);
    return BindingObservation(state);
}

// Returns a copy, so later setter calls do not alter what a backend has read. Read after the end,
// it carries the wiped password.
BindingRequest::Options BindingRequest::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::string BindingRequest::address() const {
    std::lock_guard lock(mutex_);
    // Only a bind is addressed by its domain; an unbind uses the server name like the other kinds.
    return kind_ == Kind::bind ? options_.domainName : options_.serverName;
}

void BindingRequest::tell(std::vector<std::shared_ptr<BindingObservation::State>> observers) {
    for (const auto& observer : observers) {
        // Copied under the observer's lock but called outside it, so that a callback can
        // invalidate its own observation without a deadlock.
        std::function<void()> callback;
        {
            std::lock_guard lock(observer->mutex);
            if (observer->valid)
                callback = observer->callback;
        }
        if (callback)
            callback();
    }
}

// Runs the observers on the calling thread, after both values are stored. On a new request, with
// percent 0.0 and an empty status, reporting 0.0 and "Connecting" tells only the status observers.
void BindingRequest::reportProgress(double percent, const std::string& status) {
    std::vector<std::shared_ptr<BindingObservation::State>> percentTold, statusTold;
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        if (percent != percent_) {
            percent_ = percent;
            percentTold = percentObservers_;
        }
        if (status != status_) {
            status_ = status;
            statusTold = statusObservers_;
        }
    }
    tell(std::move(percentTold));
    tell(std::move(statusTold));
}

void BindingRequest::finish(std::optional<std::vector<BindingValue>> results) {
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        // Stored before end() queues the handlers, so that a finish handler can read them through
        // results().
        results_ = std::move(results);
    }
    // Called with the lock released, since end() takes it again.
    end(End::finish);
}

void BindingRequest::fail(BindingError error) {
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        error_ = std::move(error);
    }
    end(End::error);
}

bool BindingRequest::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

// Whichever call sets ended_ first decides which list of handlers runs; the other lists are never
// called.
void BindingRequest::end(End how) {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        ended_ = true;
        handlers = how == End::error    ? errorHandlers_
                   : how == End::finish ? finishHandlers_
                                        : cancelHandlers_;
        // Wiped on every outcome, since callers may keep the request long after it has ended.
        options_.password.wipe();
    }
    // Handlers run on a service thread, never inside the caller's call.
    Scheduler::global(Priority::userInitiated)
        .async([self = shared_from_this(), handlers = std::move(handlers)] {
            // The captured copy runs in the order the handlers were added.
            for (const auto& handler : handlers)
                handler(self);
        });
}

namespace directory_binding {

namespace {
// A missing machine and a machine without this section both give a default section, so callers
// need no null checks.
DirectoryBindingSection sectionNow() {
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DirectoryBindingSection>() : std::nullopt;
    return section.value_or(DirectoryBindingSection{});
}
} // namespace

Result<std::vector<ConfiguredServer>> configuredServers(const DirectorySession*, bool withStatus) {
    const auto section = sectionNow();
    // An error kept in the section replaces the whole list.
    if (section.configuredServersError)
        return PlatformError{static_cast<int>(*section.configuredServersError),
                             "The directory-binding service is not available."};
    std::vector<ConfiguredServer> servers;
    for (const auto& data : section.servers) {
        // Without withStatus the status is 0 whatever the section holds. With it, a server that
        // has a URI is asked over LDAP and the answer replaces the stored status, so a stored 1
        // survives only where the URI is empty. Servers are asked one after another, so the waits
        // add up.
        ConfiguredServer server{data.name, data.type, withStatus ? data.status : 0, data.inAuthSearchPath};
        if (withStatus && !data.uri.empty())
            server.status = binding_backends::ldapStatus(data.uri);
        servers.push_back(std::move(server));
    }
    return servers;
}

std::optional<std::string> sourceNodeOfCurrentUser(const DirectorySession*) {
    return sectionNow().sourceNode;
}

std::string calculateSuggestedComputerID() {
    return sectionNow().suggestedComputerID;
}

} // namespace directory_binding

} // namespace pane
