#pragma once
// The pane's controller of network account servers: the directory servers and
// Active Directory domains this computer uses, their status, the add form's
// state, and the requests that fetch server information, add, bind, remove and
// unbind. All state lives on the main queue; the binding service's handlers and
// progress only schedule work there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Observation.h"
#include "foundation/Scheduler.h"
#include "foundation/Secret.h"
#include "foundation/SharedInstance.h"
#include "platform/DirectoryBinding.h"
#include "platform/PlatformColor.h"
#include "platform/SearchPolicyTrigger.h"
#include "ui/Node.h"

namespace pane {

// An error field: every assignment tells its observers, even of none over none.
struct AlwaysNotify {
    template <typename T> bool operator()(const T&, const T&) const { return false; }
};
using ObservedError = Observed<std::optional<BindingError>, AlwaysNotify>;

class ServersController : public SharedInstance<ServersController>,
                          public std::enable_shared_from_this<ServersController> {
public:
    ServersController(const ServersController&) = delete;
    ServersController& operator=(const ServersController&) = delete;

    class Server {
    public:
        enum class ServerType { quorrel, activeDirectory };
        enum class Status { none, unknown, unavailable, partiallyAvailable, available };

        Observed<std::string> name{""};
        ServerType type() const { return type_; }
        // Sets typeDescription with it.
        void setType(ServerType type);
        std::string typeDescription;
        bool isLocalServer = false;
        Observed<Status> status{Status::unknown};
        PlatformColor statusNativeColor = PlatformColor::clear;
        Observed<ui::Color> statusColor{ui::Color::clear};
        Observed<std::string> typeLabel{""};
        Observed<bool> inAuthSearchPath{true};
        Observed<std::string> statusDescription{""};

        // Servers are the same server when their names are.
        friend bool operator==(const Server& a, const Server& b) { return a.name.peek() == b.name.peek(); }

    private:
        ServerType type_ = ServerType::quorrel;
    };
    using ServerRef = std::shared_ptr<Server>;

    // Proxy-connection settings; nothing in this system turns proxy mode on.
    class Remote {
    public:
        std::string serverName;
        std::string adminName;
        Secret password;
        bool configured() const { return !serverName.empty() && !adminName.empty() && !password.empty(); }
    };

    // A list that tells observers when it holds other server objects.
    struct SameServers {
        bool operator()(const std::vector<ServerRef>& a, const std::vector<ServerRef>& b) const {
            return a == b;
        }
    };

    // Fields, in the order of the data model.
    Observed<BindingRequestRef> action{nullptr};
    Observed<std::vector<ServerRef>, SameServers> servers;
    Observed<Server::Status> serverStatus{Server::Status::none};
    PlatformColor serverStatusNativeColor = PlatformColor::clear;
    Observed<ui::Color> serverStatusColor{ui::Color::clear};
    Observed<std::string> serverDescription{""};
    Remote remote;
    std::shared_ptr<DirectorySession> session;
    std::shared_ptr<SearchPolicyTrigger> trigger;
    std::optional<std::string> sourceNode;
    bool boundToActiveDirectory = false;
    bool lookingForServers = false;
    WorkItemRef timer;
    std::string userName;
    Secret password;
    std::string clientComputerID;
    std::function<void(const std::string&)> updateClientIDClosure;
    Observed<double> progressPercent{-1.0};
    Observed<std::string> progressStatus{""};
    ObservedError fetchServerInfoError;
    ObservedError addServerError;
    ObservedError removeServerError;
    Observed<std::string> errorMessage{""};
    Observed<bool> showFetchInfoProgress{false};
    std::string serverDomain;
    WorkItemRef fetchInfoWorkItem;
    Observed<bool> newServerIsActiveDirectory{false};
    Observed<bool> newServerIsQuorrelAndRequiresAuth{false};
    bool authBindingAllowed = false;
    bool authBindingRequired = false;
    std::optional<BindingBytes> certificateData;
    bool trustCACert = false;
    bool joinAfterInfoReceived = false;
    std::optional<std::string> addressOfServerAskedAboutCATrust;
    std::string domainWarnedAboutNoSSL;
    bool forceBind = false;
    Observed<std::optional<std::string>> addServerMessage{std::nullopt};
    Observed<PlatformColor> addServerMessageTextColor{PlatformColor::text};
    Observed<bool> addServerNeedsOverwritten{false};
    Observed<bool> warnAboutNoSSL{false};
    Observed<bool> askForCertificateTrust{false};
    std::function<void()> requestMoreInfoClosure;
    Observed<bool> allRequiredInfoProvided{false};

    // Configured servers and their status.
    void startUpdating();
    void stopUpdating();
    void refreshIfIdle();
    void update(const std::vector<ConfiguredServer>& records);
    static std::string statusDescription(const Server& server);
    void launchQuorrelUtility();
    // How often updating was started.
    int updateStarts() const { return updateStarts_; }

    // Server information.
    void fetchServerInfo(const std::string& domain);
    void updateAllRequiredInfoProvided();
    void suggestClientComputerID();
    void fetchInfoFinished(const BindingRequestRef& request);
    void fetchInfoFailed(const BindingRequestRef& request);
    void fetchInfoCancelled(const BindingRequestRef& request);
    void reportFetchInfoError(const BindingError& error);

    // Adding and binding.
    void addServer();
    void addFailed(const BindingRequestRef& request);
    void reportAddError(const BindingError& error);
    void actionFinished(const BindingRequestRef& request);
    void resetNewServer();
    void updateProgressPercent(const BindingRequestRef& request);
    void updateProgressStatus(const BindingRequestRef& request);

    // Removing and unbinding.
    void remove(const Server& server);
    void removeFailed(const BindingRequestRef& request);
    void cancel();

    static ui::Color viewColor(PlatformColor color);
    static PlatformColor colorOf(Server::Status status);

private:
    friend SharedInstance<ServersController>;
    ServersController() = default;

    // The two progress observations of one request, held by its handlers.
    struct Progress {
        BindingObservation percent, status;
        void invalidate() {
            percent.invalidate();
            status.invalidate();
        }
    };
    using ProgressRef = std::shared_ptr<Progress>;

    void startLookingForServers();
    // In its task, off the main queue.
    static void lookForServers(const std::weak_ptr<ServersController>& weak, bool knowsSourceNode,
                               const std::shared_ptr<DirectorySession>& session);
    void sourceNodeLearnt(std::optional<std::string> node);
    void startFetch(const BindingRequestRef& request);
    bool isCurrentFetch(const BindingRequestRef& request);
    void readResults(const std::vector<BindingValue>& results);
    void joinAfterInfo();
    // The certificate step of an add; false when the add waits for an answer.
    bool checkCertificate();
    bool storeTrustsCertificate() const;
    BindingRequestRef makeBindRequest() const;
    BindingRequestRef makeAddRequest();
    BindingRequestRef makeRemoveRequest(const Server& server) const;
    void send(const BindingRequestRef& request, void (ServersController::*failed)(const BindingRequestRef&));
    ProgressRef observeProgress(const BindingRequestRef& request);
    // A handler's request is only the running one while `action` still holds it.
    bool endOwnAction(const BindingRequestRef& request);

    int updateStarts_ = 0;
    BindingRequestRef currentFetch_;                // the fetch for the address typed last
    std::optional<std::string> certificateAddress_; // the address certificateData came from
    bool certificateTrusted_ = false;               // what setAddCertificates sends
    std::set<BindingBytes> declinedCertificates_;
};

} // namespace pane

// A server hashes by its name alone, as it compares.
template <> struct std::hash<pane::ServersController::Server> {
    std::size_t operator()(const pane::ServersController::Server& server) const {
        return std::hash<std::string>{}(server.name.peek());
    }
};
