/*
 * Checks a user's password against the machine and, through one custom function, adds an
 * administrator to the token holders that isTokenHolder looks up. A caller opens a node, sets
 * credentials on it and then calls customFunction, which refuses until setCredentials has
 * succeeded on that same object. The node itself keeps just the accepted short name; users,
 * password hashes, token holders and the journal belong to the machine.
 */
#include "platform/LocalDirectoryNode.h"

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/UserSecuritySection.h"

namespace pane {

namespace {
const std::string* text(const LocalDirectoryNode::Payload& payload, const std::string& key) {
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : std::get_if<std::string>(&found->second);
}
// Null both for an absent key and for a value of another type, so a password passed as a plain
// string is treated as missing.
const Secret* secret(const LocalDirectoryNode::Payload& payload, const std::string& key) {
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : std::get_if<Secret>(&found->second);
}
} // namespace

bool isTokenHolder(const UserRecord& record) {
    const auto machine = AccountAdministration::machine();
    const auto name = record.name();
    if (!machine || !name)
        return false;
    // A machine without this section has no token holders.
    const auto section = machine->section<UserSecuritySection>().value_or(UserSecuritySection{});
    return std::ranges::find(section.tokenHolders, *name) != section.tokenHolders.end();
}

Result<std::shared_ptr<LocalDirectoryNode>> LocalDirectoryNode::open(std::uint32_t nodeType) {
    if (nodeType != localNodesType || !AccountAdministration::machine())
        return PlatformError{directory_node_status::noNode, "The local directory node is not available."};
    return std::shared_ptr<LocalDirectoryNode>(new LocalDirectoryNode());
}

std::optional<PlatformError> LocalDirectoryNode::setCredentials(const std::string& recordType,
                                                                const std::optional<std::string>& recordName,
                                                                const Secret& password) {
    // Cleared before any check, so a failed attempt also drops the name that an earlier success
    // left behind.
    authenticated_.reset();
    const auto machine = AccountAdministration::machine();
    const PlatformError refused{directory_node_status::credentialsFailed,
                                "The name or password is not accepted by the local node."};
    if (!machine || recordType != userRecordType || !recordName || recordName->empty())
        return refused;
    // A full name may be shared: it has to name exactly one user.
    std::vector<UserData> named;
    // One test covers both names, so a user whose short and full name both match is still counted
    // once.
    for (const auto& user : machine->users()) {
        if ((user.name && *user.name == *recordName) || user.fullName == *recordName)
            named.push_back(user);
    }
    // No match, two users sharing a full name, and one user's full name equal to another's short
    // name all end in the same refusal. A single match without a short name is refused too, since
    // there would be nothing to keep in authenticated_.
    if (named.size() != 1 || !named.front().name)
        return refused;
    if (!Machine::passwordMatches(password.reveal(), named.front().passwordHash))
        return refused;
    authenticated_ = named.front().name;
    return std::nullopt;
}

Result<std::map<std::string, LocalDirectoryNode::Value>>
LocalDirectoryNode::customFunction(const std::string& name, const Payload& payload) {
    const auto machine = AccountAdministration::machine();
    if (name != "WardmarkSupport")
        return PlatformError{directory_node_status::unknownFunction,
                             "The node has no function " + name + "."};
    if (!machine || !authenticated_)
        return PlatformError{directory_node_status::notAuthenticated, "The node's credentials are not set."};
    const auto found = payload.find("Enabled");
    const bool* enabled = found == payload.end() ? nullptr : std::get_if<bool>(&found->second);
    const auto* administrator = text(payload, "Recordname");
    const auto* password = secret(payload, "Password");
    // Enabled must be present and true; false is answered like a missing field, not as a request
    // to take the token away. This and the refusals above return without a journal entry.
    if (!enabled || !*enabled || !administrator || !password)
        return PlatformError{directory_node_status::badPayload, "The request is incomplete."};
    const std::string target = "token for " + *administrator + " by " + *authenticated_;
    // The administrator in the payload is checked separately from the node's credentials and may
    // be a different account. It is this one that receives the token, while the target text names
    // both.
    if (!machine->isAdministrator(*administrator) ||
        !machine->verifyPassword(*administrator, password->reveal())) {
        PlatformError error{directory_node_status::credentialsFailed, "The administrator is not accepted."};
        machine->journal().append({*administrator, "grantToken", target, error});
        return error;
    }
    machine->updateSection<UserSecuritySection>([&](UserSecuritySection& section) {
        // Keeps the holders free of duplicates: a repeated grant leaves the list as it is, yet is
        // journalled and succeeds.
        if (std::ranges::find(section.tokenHolders, *administrator) == section.tokenHolders.end())
            section.tokenHolders.push_back(*administrator);
    });
    machine->journal().append({*administrator, "grantToken", target, std::nullopt});
    return std::map<std::string, Value>{};
}

} // namespace pane
