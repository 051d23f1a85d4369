#pragma once
// The directory service's local node: node credentials checked against the
// machine's password hashes, and its custom functions. "WardmarkSupport" checks
// an administrator's name and password and makes that administrator a holder
// of the disk-encryption token; it is journalled like the other writes.
// Safe from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "foundation/Secret.h"
#include "platform/AccountRecords.h"
#include "platform/PlatformError.h"
#include "platform/Result.h"

namespace pane {

namespace directory_node_status {
inline constexpr int noNode = 5201;            // no local node of that type
inline constexpr int credentialsFailed = 5202; // the record or the password is not accepted
inline constexpr int notAuthenticated = 5203;  // a custom function before credentials were set
inline constexpr int unknownFunction = 5204;
inline constexpr int badPayload = 5205;
} // namespace directory_node_status

// Whether the user holds the disk-encryption token.
bool isTokenHolder(const UserRecord& record);

class LocalDirectoryNode {
public:
    static constexpr std::uint32_t localNodesType = 0x2200;
    static constexpr const char* userRecordType = "dsRecTypeStandard:Users";

    using Value = std::variant<bool, std::string, Secret>;
    using Payload = std::map<std::string, Value>;

    // The local nodes of the default session.
    static Result<std::shared_ptr<LocalDirectoryNode>> open(std::uint32_t nodeType);

    // The record name names a user by short name or by full name; it must name
    // exactly one, whose password it must be.
    std::optional<PlatformError> setCredentials(const std::string& recordType,
                                                const std::optional<std::string>& recordName,
                                                const Secret& password);
    // A result (an empty object here) or the function's error.
    Result<std::map<std::string, Value>> customFunction(const std::string& name, const Payload& payload);

private:
    LocalDirectoryNode() = default;
    std::optional<std::string> authenticated_; // the short name the credentials named
};

} // namespace pane
