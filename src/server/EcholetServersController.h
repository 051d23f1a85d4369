#pragma once
// The local network's directory servers for the add-server sheet's picker: the
// one the DHCP lease names (option 95) and the LDAP services that DNS service
// discovery finds, each resolved so that its row can show a host name. One
// instance per process; all of it lives on the main queue, only the host-name
// look-up runs on a global queue.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"
#include "platform/discovery/NetServiceBrowser.h"

namespace pane {

class EcholetServersController : public SharedInstance<EcholetServersController>,
                                 public std::enable_shared_from_this<EcholetServersController>,
                                 public NetServiceBrowserDelegate,
                                 public NetServiceDelegate {
public:
    EcholetServersController(const EcholetServersController&) = delete;
    EcholetServersController& operator=(const EcholetServersController&) = delete;

    // One row of the list, identified by `id`.
    class EcholetServer {
    public:
        // The service's name, or the DHCP host name; never changes.
        std::string id;
        // The row's text: the service's name until a host name is known.
        Observed<std::string> displayName{""};
        // None for the DHCP entry.
        std::shared_ptr<NetService> netService;
    };
    using ServerRef = std::shared_ptr<EcholetServer>;

    // A list that tells observers when it holds other entries or another order.
    struct SameEntries {
        bool operator()(const std::vector<ServerRef>& a, const std::vector<ServerRef>& b) const {
            return a == b;
        }
    };

    static constexpr const char* serviceType = "_ldap._tcp";
    static constexpr double resolveTimeout = 15.0;

    Observed<std::vector<ServerRef>, SameEntries> servers;
    std::map<std::string, ServerRef> nameToServer;
    // Computed on first use and kept, none included.
    const std::optional<std::string>& dhcpLDAPServerName();
    bool isBrowsing = false;

    void startBrowsing();
    void stopBrowsing();
    void sortServers();

    void netServiceBrowserDidFindService(NetServiceBrowser& browser,
                                         const std::shared_ptr<NetService>& service,
                                         bool moreComing) override;
    void netServiceBrowserDidRemoveService(NetServiceBrowser& browser,
                                           const std::shared_ptr<NetService>& service,
                                           bool moreComing) override;
    void netServiceBrowserDidNotSearch(NetServiceBrowser& browser, const NetServiceError& error) override;
    void netServiceDidResolveAddress(NetService& service) override;
    void netServiceDidNotResolve(NetService& service, const NetServiceError& error) override;

    // The DHCP option 95 text's host: the first word, without a leading
    // "ldap://", up to the first "/" and then the first ":".
    static std::optional<std::string> ldapServerName(const std::optional<std::vector<std::uint8_t>>& option);
    // The name to show of those an address has: dotted names only, the first
    // one outside ".local" wins, else the last ".local" one.
    static std::optional<std::string> chooseHostName(const std::vector<std::string>& names);

private:
    friend SharedInstance<EcholetServersController>;
    EcholetServersController() = default;

    NetServiceBrowser& netServiceBrowser();
    void removeEntry(const std::string& name);
    // On a global queue: the first host name an address of the list yields.
    static std::optional<std::string> lookUpHostName(const std::vector<SocketAddressBlock>& addresses);
    // Back on the main queue.
    void hostNameFound(const NetService& service, std::string hostName);

    std::optional<std::optional<std::string>> dhcpLDAPServerName_;
    std::shared_ptr<NetServiceBrowser> netServiceBrowser_;
};

} // namespace pane
