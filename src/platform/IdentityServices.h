#pragma once
// The identity services: every user record has an identity, which can have
// online accounts of the maker's service linked to it under that service's
// authority, and may let them reset the account's password. A change of the
// permission waits in the identity until it is committed with an
// administrator's authorization. Safe from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/AccountRecords.h"
#include "platform/Authorization.h"

namespace pane {

// The authority of the maker's online-account service.
class IdentityAuthority {
public:
    const std::string name = "com.velmora.id";
};

struct IdentityError {
    std::string domain;
    int code = 0;
    std::string description;
};

class Identity {
public:
    explicit Identity(std::string guid) : guid_(std::move(guid)) {}

    const std::string& guid() const { return guid_; }
    // The names of the accounts linked under the authority; none when none are.
    std::optional<std::vector<std::string>> linkedNames(const IdentityAuthority& authority) const;
    // The permission as it stands in this identity, a change not committed included.
    bool allowsPasswordReset(const IdentityAuthority& authority) const;
    void setAllowsPasswordReset(const IdentityAuthority& authority, bool allowed);
    // Whether a change waits for the commit.
    bool hasUncommittedChanges() const;

    // Stores the changes; none when it did. A failure may come with or without
    // an error. Without an authorization nothing is stored.
    struct CommitFailure {
        std::optional<IdentityError> error;
    };
    std::optional<CommitFailure> commit(const Authorization* authorization);

private:
    std::string guid_;
    mutable std::mutex mutex_;
    std::optional<bool> pendingReset_;
};

namespace identity_services {

inline constexpr const char* errorDomain = "com.velmora.identity";

// The identity of a user record: one object per record's GUID, handed out again
// on each call; none for a record without a GUID.
std::shared_ptr<Identity> identityOf(const UserRecord& record);
// Whether the identity of the record with this GUID has accounts linked under
// the authority, without making that identity.
bool hasLinkedNames(const std::string& guid, const IdentityAuthority& authority);
// The GUIDs of the records whose identities have accounts linked under the
// authority, in one look at the directory (most users have none).
std::unordered_set<std::string> guidsWithLinkedNames(const IdentityAuthority& authority);
// The identity of the user this session runs as (its own object); none when
// nobody is logged in.
std::shared_ptr<Identity> currentUserIdentity();
// The authority of the maker's online-account service; none when unavailable.
std::shared_ptr<const IdentityAuthority> velmoraIDAuthority();

// For tests: take the authority away (or give it back); make commits fail
// (the hook's answer, none to let it commit); forget every identity handed out.
void setAuthorityAvailableForTesting(bool available);
void setCommitHookForTesting(std::function<std::optional<Identity::CommitFailure>(const Identity&)> hook);
void resetForTesting();

} // namespace identity_services

} // namespace pane
