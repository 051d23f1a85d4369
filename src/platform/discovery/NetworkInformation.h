#pragma once
// What the platform tells about the network around a discovered service: the
// DHCP lease of the primary network service, the host names its resolvers
// know for an address, and the sockets standard's address-to-text conversion.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pane::network_information {

using Bytes = std::vector<std::uint8_t>;

struct DHCPInfo {
    std::map<int, Bytes> options;
    std::optional<Bytes> optionData(int code) const;
};

// The lease of the primary network service, or none (from the machine file).
std::optional<DHCPInfo> dhcpInfoOfPrimaryService();

// The host names the resolvers know for an address text, in their order,
// possibly none: the machine's table, then (only once the program allowed it)
// the system resolver for an address the table lacks. May block.
std::vector<std::string> hostNames(const std::string& address);
void useSystemResolver(bool on);

// The published inet_ntop: the text of an address of `family` in `buffer`,
// NUL-terminated, or nullptr when it does not fit or the family is unknown.
const char* addressToText(int family, const void* address, char* buffer, std::size_t size);

// The bytes as UTF-8 text, or none when they are not valid UTF-8.
std::optional<std::string> decodeUTF8(const Bytes& bytes);

} // namespace pane::network_information
