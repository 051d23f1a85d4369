#pragma once
// The directory-binding service: which directory servers this computer uses,
// and the requests that ask a server what it is, add or remove a directory
// server, or bind to or unbind from an Active Directory domain.
//
// A request is made, configured with its setters, given its three handlers and
// started; it ends in exactly one handler, called on a service thread. Its
// progress (percentComplete, progressStatus) tells observers of changes only.
// Addresses the machine file scripts, and every Active Directory request, are
// answered by the simulated backend; other addresses are asked over LDAP.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/Secret.h"
#include "platform/Authorization.h"
#include "platform/Result.h"

namespace pane {

using BindingBytes = std::vector<std::uint8_t>;

// A request's failure; the code is a signed 64-bit value whatever its source.
struct BindingError {
    std::int64_t code = 0;
    std::string localizedDescription;
    friend bool operator==(const BindingError&, const BindingError&) = default;
};

namespace binding_code {
inline constexpr std::int64_t none = 0;
inline constexpr std::int64_t credentialsCannotChangeRecord = 4001;
inline constexpr std::int64_t recordExists = 4102;
inline constexpr std::int64_t credentialsCannotOverwrite = 4202;
inline constexpr std::int64_t authenticationFailed = 5000;
inline constexpr std::int64_t notAuthorized = 5400;
inline constexpr std::int64_t cancelled = 9003;
inline constexpr std::int64_t authBindingOffered = 9004;
inline constexpr std::int64_t authBindingRequired = 9005;
inline constexpr std::int64_t noSSL = 9006;
inline constexpr std::int64_t serverUnreachable = 9100;
} // namespace binding_code

// An entry of a server-information request's results; any entry may be
// missing or of another type than the caller expects.
using BindingValue = std::variant<std::monostate, bool, std::int64_t, std::string, BindingBytes>;

struct ConfiguredServer {
    std::string name;
    std::int64_t type = 1;
    std::int64_t status = 0;
    bool inAuthSearchPath = true;
};

// A directory session; none stands for the default one.
struct DirectorySession {};

// A change subscription on a request's property; invalidated, it is told nothing.
class BindingObservation {
public:
    struct State {
        std::function<void()> callback;
        std::mutex mutex;
        bool valid = true;
    };
    BindingObservation() = default;
    explicit BindingObservation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void invalidate();
    bool valid() const;

private:
    std::shared_ptr<State> state_;
};

class BindingRequest : public std::enable_shared_from_this<BindingRequest> {
public:
    enum class Kind { serverInfo, bind, add, remove, unbind };
    static std::shared_ptr<BindingRequest> make(Kind kind);
    Kind kind() const { return kind_; }

    void setServerName(const std::string& name);
    void setDomainName(const std::string& name);
    void setUserName(const std::string& name);
    void setPassword(const Secret& password);
    void setClientComputerID(const std::string& identifier);
    void setUseSSL(bool on);
    void setAutoSSL(bool on);
    void setAddCertificates(bool on);
    void setErrorOnOptionalAuthWithNoCredentials(bool on);
    void setForceBind(bool on);
    void setForceUnbind(bool on);
    void setAuth(std::shared_ptr<Authorization> authorization);
    // Every setter call in order, "setServerName: ldap.test"; a password shows
    // as "<set>", an authorization as "<authorization>" or "<none>".
    std::vector<std::string> setterLog() const;

    using Handler = std::function<void(const std::shared_ptr<BindingRequest>&)>;
    void addErrorHandler(Handler handler);
    void addFinishHandler(Handler handler);
    void addCancelHandler(Handler handler);

    void start();
    // Ends a request that has not ended in its cancel handler.
    void cancel();

    double percentComplete() const;
    std::string progressStatus() const;
    std::optional<BindingError> error() const;
    std::optional<std::vector<BindingValue>> results() const;
    BindingObservation observePercentComplete(std::function<void()> callback);
    BindingObservation observeProgressStatus(std::function<void()> callback);

    // What the backends read.
    struct Options {
        std::string serverName, domainName, userName, clientComputerID;
        Secret password;
        std::optional<bool> useSSL, autoSSL, addCertificates, errorOnOptionalAuthWithNoCredentials, forceBind,
            forceUnbind;
        std::shared_ptr<Authorization> authorization;
    };
    Options options() const;
    std::string address() const; // the server or domain name

    // What the backends report, from the service's threads.
    void reportProgress(double percent, const std::string& status);
    void finish(std::optional<std::vector<BindingValue>> results = std::nullopt);
    void fail(BindingError error);
    bool ended() const;

private:
    explicit BindingRequest(Kind kind) : kind_(kind) {}
    enum class End { error, finish, cancel };
    void end(End how);
    void log(std::string entry);
    static void tell(std::vector<std::shared_ptr<BindingObservation::State>> observers);

    const Kind kind_;
    mutable std::mutex mutex_;
    Options options_;
    std::vector<std::string> setterLog_;
    std::vector<Handler> errorHandlers_, finishHandlers_, cancelHandlers_;
    std::vector<std::shared_ptr<BindingObservation::State>> percentObservers_, statusObservers_;
    double percent_ = 0.0;
    std::string status_;
    std::optional<BindingError> error_;
    std::optional<std::vector<BindingValue>> results_;
    bool started_ = false;
    bool ended_ = false;
};
using BindingRequestRef = std::shared_ptr<BindingRequest>;

namespace directory_binding {

// The configured servers, with each one's status when `withStatus`.
Result<std::vector<ConfiguredServer>> configuredServers(const DirectorySession* session, bool withStatus);
std::optional<std::string> sourceNodeOfCurrentUser(const DirectorySession* session);
// Blocks (a host-name look-up); called off the main queue.
std::string calculateSuggestedComputerID();

} // namespace directory_binding

} // namespace pane
