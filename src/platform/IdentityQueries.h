#pragma once
// The identity services' stand-in over the machine: group identities of the
// local authority (a live query and a query by exact name), and the online-
// account names linked to a user's identity, changed on the identity and
// stored by a commit that needs an administrator's authorization. Failures can
// be forced for tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pane {

class Authorization;
class Machine;

struct GroupIdentity {
    std::uint32_t gid = 0; // the identity services' numeric ID
    std::optional<std::string> shortName;
};

struct IdentityQueryError {
    std::optional<std::string> domain;
    std::int64_t code = 0;
    std::optional<std::string> description;
};

namespace identity_event {
inline constexpr int searchPhaseFinished = 1;
inline constexpr int resultsAdded = 2;
inline constexpr int resultsChanged = 3;
inline constexpr int resultsRemoved = 4;
inline constexpr int errorOccurred = 5;
} // namespace identity_event

// A query of every group of the local authority, hidden ones included. Once
// started it reports its first results, then every change of the machine's
// groups, on the main queue, until it goes.
class GroupIdentityQuery {
public:
    using EventHandler = std::function<void(int event, const std::optional<IdentityQueryError>& error)>;
    // None when no machine is in use or creation is forced to fail.
    static std::shared_ptr<GroupIdentityQuery> create();
    ~GroupIdentityQuery();
    GroupIdentityQuery(const GroupIdentityQuery&) = delete;
    GroupIdentityQuery& operator=(const GroupIdentityQuery&) = delete;

    void start(EventHandler handler);
    // The current results; none before the first event.
    std::optional<std::vector<GroupIdentity>> results() const;

private:
    explicit GroupIdentityQuery(std::shared_ptr<Machine> machine) : machine_(std::move(machine)) {}
    void deliver(int event);

    std::weak_ptr<Machine> machine_;
    int listener_ = 0;
    EventHandler handler_;
    mutable std::mutex mutex_;
    std::optional<std::vector<GroupIdentity>> results_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A user's identity: linked names added or removed here are stored by commit().
class LinkedNamesIdentity {
public:
    explicit LinkedNamesIdentity(std::string userGUID) : guid_(std::move(userGUID)) {}
    const std::string& userGUID() const { return guid_; }

    // Under the authority of the maker's online accounts; false when refused.
    bool addLinkedName(const std::string& name);
    bool removeLinkedName(const std::string& name);
    // Stores the changes; refused without an authorization.
    std::optional<IdentityQueryError> commit(const Authorization* authorization);

private:
    std::string guid_;
    std::mutex mutex_;
    std::optional<std::vector<std::string>> pending_;
};

struct IdentityQueryOutcome {
    bool created = true;
    bool executed = true;
    std::optional<IdentityQueryError> error;
    std::optional<std::vector<GroupIdentity>> results;
};

namespace identity_queries {
// Groups whose name equals `name` exactly, run at once.
IdentityQueryOutcome findGroupsNamed(const std::string& name);
// The linked online-account names of the logged-in user, or of an identity.
std::optional<std::vector<std::string>> linkedNamesOfCurrentUser();
std::optional<std::vector<std::string>> linkedNames(const LinkedNamesIdentity& identity);

struct Failures {
    bool groupQueryCreation = false;
    std::optional<IdentityQueryError> groupQueryError; // reported instead of the first results
    bool nameQueryCreation = false;
    std::optional<IdentityQueryError> nameQueryExecution;
    std::optional<IdentityQueryError> commit;
};
void setFailuresForTesting(Failures failures);
Failures failures();
// What the group query reports instead of the machine's groups (identities the
// directory cannot hold: shared names, none at all); none puts the machine back.
void setGroupResultsForTesting(std::optional<std::vector<GroupIdentity>> results);
} // namespace identity_queries

} // namespace pane
