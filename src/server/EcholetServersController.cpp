/*
 * Collects directory servers from two sources: the DHCP lease's entry, put first when a search
 * starts, and the services the browser reports, appended as they come. A found service goes into
 * the list and the name map under its service name and is then resolved. Its addresses travel to a
 * global queue for the host-name look-up, and the answer returns to the main queue, where the map
 * leads back to the row, the row's text changes and the list is sorted. The isBrowsing flag pairs
 * start with stop and makes a repeated call of either do nothing.
 */
#include "server/EcholetServersController.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "foundation/Collation.h"
#include "foundation/Scheduler.h"
#include "platform/discovery/NetworkInformation.h"

namespace pane {

namespace {
constexpr int ldapServerOption = 95;
constexpr std::size_t textBufferSize = 256;

// Without the separator, find gives npos and substr returns the whole text, so "dir.example.com"
// cut at ':' stays as it is.
std::string firstPiece(const std::string& text, char separator) {
    return text.substr(0, text.find(separator));
}

// The length is compared first because the subtraction is unsigned and would wrap round for a text
// shorter than the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The dotted-decimal text of an IPv4 block's address, or none for any other
// block, a short one, the loopback address or a text that does not decode.
std::optional<std::string> ipv4Text(const SocketAddressBlock& block) {
    // The block is a raw socket address: the family is in byte 1 and the four address bytes start
    // at offset 4, so fewer than 8 bytes cannot hold them.
    if (block.size() < 8 || block[1] != socketFamilyIPv4)
        return std::nullopt;
    char buffer[textBufferSize] = {};
    if (!network_information::addressToText(AF_INET, block.data() + 4, buffer, sizeof(buffer)))
        return std::nullopt;
    // Takes the characters before the first zero, or the full buffer when there is none, so the
    // reading stays inside the buffer.
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', sizeof(buffer)));
    const char* last = end ? end : buffer + sizeof(buffer);
    const char* first = buffer;
    const std::vector<std::uint8_t> bytes(first, last);
    auto text = network_information::decodeUTF8(bytes);
    if (!text || text->empty() || *text == "127.0.0.1")
        return std::nullopt;
    return text;
}
} // namespace

std::optional<std::string>
EcholetServersController::ldapServerName(const std::optional<std::vector<std::uint8_t>>& option) {
    if (!option)
        return std::nullopt;
    const auto text = network_information::decodeUTF8(*option);
    if (!text || text->empty())
        return std::nullopt;
    auto piece = firstPiece(*text, ' ');
    // The prefix has to go before the cuts below: they would stop at its own slash and colon and
    // leave just "ldap".
    if (piece.starts_with("ldap://"))
        piece = piece.substr(7);
    return firstPiece(firstPiece(piece, '/'), ':');
}

// Given "mac", "a.local", "b.local", "c.example.com" and "d.example.com", it skips the first,
// takes each of the next three in turn and then keeps "c.example.com". Without a dotted name the
// result is none.
std::optional<std::string> EcholetServersController::chooseHostName(const std::vector<std::string>& names) {
    std::optional<std::string> candidate;
    for (const auto& name : names) {
        if (name.find('.') == std::string::npos)
            continue;
        if (!candidate || endsWith(*candidate, ".local"))
            candidate = name;
    }
    return candidate;
}

// The outer optional tells whether the lease was asked, the inner one what it said. A change of
// network later on does not alter the kept answer.
const std::optional<std::string>& EcholetServersController::dhcpLDAPServerName() {
    if (!dhcpLDAPServerName_) {
        const auto info = network_information::dhcpInfoOfPrimaryService();
        // Both branches give an optional string, so a missing lease fills the outer optional with
        // an inner none instead of leaving it empty, and the next call does not ask again.
        dhcpLDAPServerName_ = info ? ldapServerName(info->optionData(ldapServerOption)) : std::nullopt;
    }
    return *dhcpLDAPServerName_;
}

// weak_from_this() gives an empty pointer until a shared_ptr owns the controller, so the delegate
// cannot be set in the constructor.
NetServiceBrowser& EcholetServersController::netServiceBrowser() {
    if (!netServiceBrowser_) {
        netServiceBrowser_ = NetServiceBrowser::make();
        netServiceBrowser_->setDelegate(weak_from_this());
    }
    return *netServiceBrowser_;
}

void EcholetServersController::startBrowsing() {
    if (isBrowsing)
        return;
    servers.set({});
    // This entry has no net service and is not put in nameToServer, so the resolving code does not
    // look it up and stopBrowsing() passes over it.
    if (const auto& host = dhcpLDAPServerName()) {
        auto entry = std::make_shared<EcholetServer>();
        entry->id = *host;
        entry->displayName.set(*host);
        servers.modify([&](std::vector<ServerRef>& list) { list.push_back(entry); });
    }
    netServiceBrowser().searchForServicesOfType(serviceType, "");
    isBrowsing = true;
}

// The rows stay in the list after a stop; the next startBrowsing() empties it.
void EcholetServersController::stopBrowsing() {
    if (!isBrowsing)
        return;
    netServiceBrowser().stop();
    for (const auto& entry : servers.peek()) {
        if (!entry->netService)
            continue;
        // The delegate is taken away before the stop, so nothing the service reports from then on
        // can change the list.
        entry->netService->setDelegate({});
        entry->netService->stop();
    }
    isBrowsing = false;
}

// Rows with equal text keep their order, since the sort is stable and the comparison is true only
// for strictly ascending names. It runs when a host name arrives; until then new rows stand at the
// end.
void EcholetServersController::sortServers() {
    servers.modify([](std::vector<ServerRef>& list) {
        std::stable_sort(list.begin(), list.end(), [](const ServerRef& a, const ServerRef& b) {
            return localizedStandardCompare(a->displayName.peek(), b->displayName.peek()) ==
                   ComparisonResult::orderedAscending;
        });
    });
}

void EcholetServersController::netServiceBrowserDidFindService(NetServiceBrowser&,
                                                               const std::shared_ptr<NetService>& service,
                                                               bool) {
    auto entry = std::make_shared<EcholetServer>();
    entry->id = service->name();
    entry->displayName.set(service->name());
    entry->netService = service;
    servers.modify([&](std::vector<ServerRef>& list) { list.push_back(entry); });
    // The key is the service's name, not the shown text, because the text changes once a host name
    // is known. The entry is in place before resolving starts, so an answer can find it.
    nameToServer[service->name()] = entry;
    service->setDelegate(weak_from_this());
    service->resolveWithTimeout(resolveTimeout);
}

void EcholetServersController::removeEntry(const std::string& name) {
    const auto& list = servers.peek();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const ServerRef& entry) { return entry->id == name; });
    if (found != list.end()) {
        // An index holds good whether modify() works on this very vector or on a copy, which an
        // iterator into the list would not.
        const auto index = found - list.begin();
        servers.modify([&](std::vector<ServerRef>& entries) { entries.erase(entries.begin() + index); });
    }
    nameToServer.erase(name);
}

void EcholetServersController::netServiceBrowserDidRemoveService(NetServiceBrowser&,
                                                                 const std::shared_ptr<NetService>& service,
                                                                 bool) {
    removeEntry(service->name());
}

// Clearing the flag lets the next startBrowsing() try again; otherwise it would return at once.
void EcholetServersController::netServiceBrowserDidNotSearch(NetServiceBrowser&, const NetServiceError&) {
    isBrowsing = false;
}

// A service that cannot be resolved loses its row instead of staying under its service name.
void EcholetServersController::netServiceDidNotResolve(NetService& service, const NetServiceError&) {
    removeEntry(service.name());
}

std::optional<std::string>
EcholetServersController::lookUpHostName(const std::vector<SocketAddressBlock>& addresses) {
    for (const auto& block : addresses) {
        const auto text = ipv4Text(block);
        if (!text)
            continue;
        const auto names = network_information::hostNames(*text);
        if (names.empty())
            continue;
        // An address that has only undotted names does not end the search; the next address is
        // tried.
        if (auto chosen = chooseHostName(names))
            return chosen;
    }
    return std::nullopt;
}

void EcholetServersController::netServiceDidResolveAddress(NetService& service) {
    const auto& addresses = service.addresses();
    if (!addresses)
        return;
    // The addresses are copied, and the controller and the service are held by shared pointers, so
    // all three last until the look-up is done and its answer is back on the main queue. With no
    // name found, the row keeps its text.
    Scheduler::global(Priority::defaultPriority)
        .async(
            [addresses = *addresses, controller = shared_from_this(), resolved = service.shared_from_this()] {
                auto chosen = lookUpHostName(addresses);
                if (!chosen)
                    return;
                Scheduler::main().async([controller, resolved, name = std::move(*chosen)]() mutable {
                    controller->hostNameFound(*resolved, std::move(name));
                });
            });
}

void EcholetServersController::hostNameFound(const NetService& service, std::string hostName) {
    // The row may have been removed while the look-up ran; its answer is then dropped.
    const auto found = nameToServer.find(service.name());
    if (found == nameToServer.end())
        return;
    const auto& entry = found->second;
    if (entry->netService) {
        // Reverse look-ups can give a fully qualified name with the root dot: "dir.example.com."
        // is shown as "dir.example.com".
        if (endsWith(hostName, "."))
            hostName.pop_back();
        entry->displayName.set(std::move(hostName));
    }
    sortServers();
}

} // namespace pane
