#pragma once
// The machine file's "discovery" section: which service browser the computer
// uses, the DHCP lease of its primary network service, the host names its
// resolvers know for addresses, and, for the simulated browser, the services
// the local network announces and how each of them resolves.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct DiscoverySection {
    static constexpr const char* key = "discovery";

    using Bytes = std::vector<std::uint8_t>;

    // The system's DNS service discovery, or the scripted services below.
    enum class Browser { avahi, simulated };

    struct Lease {
        // By option code; a text in the file is its UTF-8 bytes, a list of
        // numbers the bytes themselves.
        std::map<int, Bytes> options;
        friend bool operator==(const Lease&, const Lease&) = default;
    };

    struct Service {
        enum class Resolution { resolves, fails, never };
        std::string name;
        std::int64_t port = 389;
        // Each address an IP address text, or the raw bytes of a socket-address block.
        std::vector<std::variant<std::string, Bytes>> addresses;
        double foundAfter = 0;              // seconds after the search starts
        std::optional<double> removedAfter; // seconds after the search starts
        Resolution resolution = Resolution::resolves;
        double resolvedAfter = 0; // seconds after resolving starts
        friend bool operator==(const Service&, const Service&) = default;
    };

    Browser browser = Browser::avahi;
    std::optional<Lease> dhcp;                                 // none: no lease
    std::map<std::string, std::vector<std::string>> hostNames; // by address text, in resolver order
    std::vector<Service> services;
    bool refusesSearch = false;

    static DiscoverySection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const DiscoverySection&, const DiscoverySection&) = default;
};

} // namespace pane
