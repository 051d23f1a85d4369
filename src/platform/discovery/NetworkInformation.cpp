/*
 * Answers queries about the lease and host names from the machine's discovery section, which is
 * fetched anew on each call, so nothing is cached here. The one piece of shared state is a
 * process-wide atomic flag, which decides whether an address missing from the section's table goes
 * on to the operating system's resolver. The text conversions use neither.
 */
#include "platform/discovery/NetworkInformation.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>

#include "foundation/UTF8.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/DiscoverySection.h"

namespace pane::network_information {

namespace {
std::atomic<bool> systemResolver{false};

// No machine and a machine without this section both come out as none, so callers test a single
// optional.
std::optional<DiscoverySection> section() {
    const auto machine = AccountAdministration::machine();
    return machine ? machine->section<DiscoverySection>() : std::nullopt;
}

// The canonical name and the aliases gethostbyaddr knows for an IPv4 text.
std::vector<std::string> systemHostNames(const std::string& address) {
    in_addr binary{};
    if (inet_pton(AF_INET, address.c_str(), &binary) != 1)
        return {};
    hostent entry{};
    hostent* result = nullptr;
    // The entry's strings and pointer arrays live in this buffer, so the names must be copied out
    // before it goes. An answer too big for it ends as an empty list, like other lookup failures.
    std::vector<char> buffer(8192);
    int error = 0;
    if (gethostbyaddr_r(&binary, sizeof(binary), AF_INET, &entry, buffer.data(), buffer.size(), &result,
                        &error) != 0 ||
        !result)
        return {};
    std::vector<std::string> names;
    if (result->h_name)
        names.emplace_back(result->h_name);
    for (char** alias = result->h_aliases; alias && *alias; ++alias)
        names.emplace_back(*alias);
    return names;
}
} // namespace

std::optional<Bytes> DHCPInfo::optionData(int code) const {
    const auto found = options.find(code);
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

std::optional<DHCPInfo> dhcpInfoOfPrimaryService() {
    const auto discovery = section();
    if (!discovery || !discovery->dhcp)
        return std::nullopt;
    return DHCPInfo{discovery->dhcp->options};
}

std::vector<std::string> hostNames(const std::string& address) {
    if (const auto discovery = section()) {
        const auto found = discovery->hostNames.find(address);
        // The match is on the exact text. An address listed with no names still counts as found,
        // which keeps the system resolver from being asked.
        if (found != discovery->hostNames.end())
            return found->second;
    }
    if (systemResolver)
        return systemHostNames(address);
    return {};
}

void useSystemResolver(bool on) {
    systemResolver = on;
}

const char* addressToText(int family, const void* address, char* buffer, std::size_t size) {
    return inet_ntop(family, address, buffer, static_cast<socklen_t>(size));
}

std::optional<std::string> decodeUTF8(const Bytes& bytes) {
    if (!isValidUTF8(bytes))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace pane::network_information
