/*
 * Answers questions about groups and linked names from the machine in use, with failures and
 * results that tests can force. A live query holds the machine weakly, listens for its changes and
 * posts events to the main queue, where deliver refreshes the results before it calls the handler.
 * Linked names are edited on a pending copy of the stored list, which commit takes and writes
 * through DirectoryAdministration. One mutex guards the forced values; a query's results and an
 * identity's pending names have a mutex in their own object.
 */
#include "platform/IdentityQueries.h"

#include <algorithm>

#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"
#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"

namespace pane {

namespace {
std::mutex failuresMutex;
// Returns a reference into shared state, so the caller holds failuresMutex while using it. Code
// that needs no lock calls failures(), which returns a copy.
identity_queries::Failures& forcedFailures() {
    static identity_queries::Failures failures;
    return failures;
}
std::optional<std::vector<GroupIdentity>>& forcedGroupResults() {
    static std::optional<std::vector<GroupIdentity>> results;
    return results;
}

// Tests start without forced failures.
const SharedStateReset failuresReset{[] {
    identity_queries::setFailuresForTesting({});
    identity_queries::setGroupResultsForTesting(std::nullopt);
}};

constexpr const char* identityDomain = "com.velmora.identity";

std::vector<GroupIdentity> groupIdentities(const Machine& machine) {
    std::vector<GroupIdentity> identities;
    for (const auto& group : machine.groups()) {
        GroupIdentity identity;
        // The identity services keep IDs in 32 bits, as the directory does.
        identity.gid = static_cast<std::uint32_t>(group.gid);
        // A nameless group gets no short name rather than an empty one, so a search for an empty
        // name does not match it.
        if (!group.name.empty())
            identity.shortName = group.name;
        identities.push_back(std::move(identity));
    }
    return identities;
}

// Zero stands for a change that does not concern groups. No identity event has that value, so the
// listener can drop it with a plain test.
int eventFor(MachineChange::Kind kind) {
    switch (kind) {
    case MachineChange::Kind::groupAdded:
        return identity_event::resultsAdded;
    case MachineChange::Kind::groupRemoved:
        return identity_event::resultsRemoved;
    case MachineChange::Kind::groupChanged:
        return identity_event::resultsChanged;
    default:
        return 0;
    }
}

// The names a change starts from: the stored ones, read once per change.
bool startFromStoredNames(const LinkedNamesIdentity& identity,
                          std::optional<std::vector<std::string>>& pending) {
    // A later edit builds on the earlier one: with {a} stored, adding b and then removing a leaves
    // {b}. The caller holds the identity's mutex here, which works because linkedNames asks the
    // identity for its GUID alone and that takes no lock.
    if (pending)
        return true;
    auto current = identity_queries::linkedNames(identity);
    if (!current)
        return false;
    pending = std::move(*current);
    return true;
}
} // namespace

std::shared_ptr<GroupIdentityQuery> GroupIdentityQuery::create() {
    auto machine = AccountAdministration::machine();
    if (!machine || identity_queries::failures().groupQueryCreation)
        return nullptr;
    return std::shared_ptr<GroupIdentityQuery>(new GroupIdentityQuery(std::move(machine)));
}

// Tasks already posted share the flag, so clearing it makes them return before they touch the
// destroyed query. It is a plain bool read on the main queue, so the query should be released
// there too. A listener_ of 0 means start never registered one.
GroupIdentityQuery::~GroupIdentityQuery() {
    *alive_ = false;
    if (auto machine = machine_.lock(); machine && listener_ != 0)
        machine->removeChangeListener(listener_);
}

void GroupIdentityQuery::start(EventHandler handler) {
    auto machine = machine_.lock();
    // A query starts once: a second call with a handler already set changes nothing, and a query
    // whose machine is gone reports nothing.
    if (!machine || handler_)
        return;
    handler_ = std::move(handler);
    // Events reach the handler on the main queue, and never after the query went.
    auto post = [this, alive = alive_](int event) {
        Scheduler::main().async([this, alive, event] {
            if (*alive)
                deliver(event);
        });
    };
    // Registered before the first results are posted, so a group change in between is not missed.
    // The listener runs wherever the machine reports the change; post moves the event to the main
    // queue.
    listener_ = machine->addChangeListener([post](const MachineChange& change) {
        if (const int event = eventFor(change.kind))
            post(event);
    });
    // The error replaces both first events and bypasses deliver, so results() stays none. The
    // listener is already in place, so later group changes are still reported.
    if (auto error = identity_queries::failures().groupQueryError) {
        Scheduler::main().async([this, alive = alive_, error] {
            if (*alive)
                handler_(identity_event::errorOccurred, error);
        });
        return;
    }
    // The order matters to the handler: the results arrive before the search is called finished.
    post(identity_event::resultsAdded);
    post(identity_event::searchPhaseFinished);
}

void GroupIdentityQuery::deliver(int event) {
    std::optional<std::vector<GroupIdentity>> forced;
    {
        // Copied out so that failuresMutex is released before the machine is read and mutex_ is
        // taken.
        std::lock_guard lock(failuresMutex);
        forced = forcedGroupResults();
    }
    // Results are read at delivery, not when the event was posted, so they may already include
    // later changes. If the machine is gone, the last results stay and the handler is still
    // called.
    if (auto machine = machine_.lock()) {
        std::lock_guard lock(mutex_);
        results_ = forced ? std::move(*forced) : groupIdentities(*machine);
    }
    // Called without mutex_, so the handler can call results(), which locks it.
    handler_(event, std::nullopt);
}

std::optional<std::vector<GroupIdentity>> GroupIdentityQuery::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

bool LinkedNamesIdentity::addLinkedName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!startFromStoredNames(*this, pending_))
        return false;
    pending_->push_back(name);
    return true;
}

bool LinkedNamesIdentity::removeLinkedName(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!startFromStoredNames(*this, pending_))
        return false;
    // Removes the first match alone: taking a out of {a, b, a} leaves {b, a}. A name that is not
    // there gives false.
    const auto found = std::find(pending_->begin(), pending_->end(), name);
    if (found == pending_->end())
        return false;
    pending_->erase(found);
    return true;
}

std::optional<IdentityQueryError> LinkedNamesIdentity::commit(const Authorization* authorization) {
    // This return and the one for a missing authorization come before the pending names are taken,
    // so the edits wait for the next commit.
    if (auto forced = identity_queries::failures().commit)
        return forced;
    if (!authorization)
        return IdentityQueryError{identityDomain, authorization_status::denied,
                                  "No authorization was given."};
    std::optional<std::vector<std::string>> names;
    {
        std::lock_guard lock(mutex_);
        // Taken under the lock, but written after it is released, so the directory write does not
        // block other edits.
        names = std::exchange(pending_, std::nullopt);
    }
    // With nothing edited there is nothing to write, and the commit counts as done.
    if (!names)
        return std::nullopt;
    UserChanges changes;
    changes.linkedOnlineNames = std::move(*names);
    const auto error =
        DirectoryAdministration(AccountAdministration::machine()).updateUser(*authorization, guid_, changes);
    if (error)
        return IdentityQueryError{identityDomain, error->code, error->localizedDescription};
    return std::nullopt;
}

namespace identity_queries {

IdentityQueryOutcome findGroupsNamed(const std::string& name) {
    IdentityQueryOutcome outcome;
    // One copy serves both checks, so a test changing the failures meanwhile cannot mix two
    // settings.
    const auto forced = failures();
    auto machine = AccountAdministration::machine();
    if (forced.nameQueryCreation || !machine) {
        outcome.created = false;
        return outcome;
    }
    if (forced.nameQueryExecution) {
        outcome.executed = false;
        outcome.error = forced.nameQueryExecution;
        return outcome;
    }
    std::vector<GroupIdentity> found;
    for (const auto& identity : groupIdentities(*machine))
        if (identity.shortName == name)
            found.push_back(identity);
    // No match gives an empty list; missing results mean that the query failed.
    outcome.results = std::move(found);
    return outcome;
}

std::optional<std::vector<std::string>> linkedNamesOfCurrentUser() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto user = machine->userByName(machine->loginName());
    if (!user)
        return std::nullopt;
    return user->linkedOnlineNames;
}

// A user without linked names gives an empty list. None means there is no machine or no user with
// that GUID.
std::optional<std::vector<std::string>> linkedNames(const LinkedNamesIdentity& identity) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto user = machine->userByGUID(identity.userGUID());
    if (!user)
        return std::nullopt;
    return user->linkedOnlineNames;
}

void setFailuresForTesting(Failures value) {
    std::lock_guard lock(failuresMutex);
    forcedFailures() = std::move(value);
}

void setGroupResultsForTesting(std::optional<std::vector<GroupIdentity>> results) {
    std::lock_guard lock(failuresMutex);
    forcedGroupResults() = std::move(results);
}

Failures failures() {
    std::lock_guard lock(failuresMutex);
    return forcedFailures();
}

} // namespace identity_queries

} // namespace pane
