#pragma once
// The platform's certificate trust evaluation for an SSL server: one DER
// certificate, checked against the trust store for the server-authentication
// purpose and for a host name or IP address.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pane::certificate_trust {

bool trustsForSSLServer(const std::vector<std::uint8_t>& der, const std::string& host);

// The store: the system's certificate authorities, or only the ones of a PEM
// file (tests). None puts the system store back.
void useAnchors(std::optional<std::filesystem::path> pemFile);
std::optional<std::filesystem::path> anchors();

} // namespace pane::certificate_trust
