/*
 * Reads the configured directory servers and turns them into the list, summary and colours that
 * the views show. A read begins on the main queue, queries the directory service in a detached
 * task and comes back to the main queue, where a new list replaces the old one. lookingForServers
 * is set for that whole path and keeps a search-policy change from starting a second read, so
 * success and failure both have to clear it. The trigger that reports such changes lives from
 * startUpdating to stopUpdating.
 */
#include "server/ServersController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "platform/WorkspaceApplications.h"

namespace pane {

namespace {
constexpr const char* utilityBundle = "com.velmora.QuorrelUtility";
constexpr unsigned allSearchPolicyEvents = 0xF;
} // namespace

// The description is derived from the type, so changing the type through here keeps the two in
// step.
void ServersController::Server::setType(ServerType type) {
    type_ = type;
    typeDescription =
        type == ServerType::quorrel
            ? localized("Quorrel", "Type description string for Quorrel servers.")
            : localized("Active Directory", "Type description string for Active Directory servers.");
}

ui::Color ServersController::viewColor(PlatformColor color) {
    // There is no default case, so a compiler can warn when an enumerator is added; the return at
    // the end covers values outside the enumeration.
    switch (color) {
    case PlatformColor::clear:
        return ui::Color::clear;
    case PlatformColor::systemGray:
        return ui::Color::gray;
    case PlatformColor::systemRed:
        return ui::Color::red;
    case PlatformColor::systemYellow:
        return ui::Color::yellow;
    case PlatformColor::systemGreen:
        return ui::Color::green;
    case PlatformColor::text:
        return ui::Color::primary;
    }
    return ui::Color::clear;
}

// Without servers the status is none, and clear makes the dot invisible.
PlatformColor ServersController::colorOf(Server::Status status) {
    switch (status) {
    case Server::Status::none:
        return PlatformColor::clear;
    case Server::Status::unknown:
        return PlatformColor::systemGray;
    case Server::Status::unavailable:
        return PlatformColor::systemRed;
    case Server::Status::partiallyAvailable:
        return PlatformColor::systemYellow;
    case Server::Status::available:
        return PlatformColor::systemGreen;
    }
    return PlatformColor::clear;
}

// May be called repeatedly: the old trigger is cancelled before a new one is made, so changes are
// not reported twice. A read already under way is left to finish and serves this call too.
void ServersController::startUpdating() {
    ++updateStarts_;
    stopUpdating();
    if (!lookingForServers)
        startLookingForServers();
    // The controller owns the trigger, so a strong reference in the callback could keep the
    // controller alive.
    trigger = SearchPolicyTrigger::create(allSearchPolicyEvents, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->refreshIfIdle();
    });
}

// Ends only the notifications. A read already running goes on, and its result is still applied.
void ServersController::stopUpdating() {
    if (timer) {
        timer->cancel();
        timer = nullptr;
    }
    if (trigger) {
        trigger->cancel();
        trigger = nullptr;
    }
}

void ServersController::refreshIfIdle() {
    // A change reported during a read starts no second read, and none is queued.
    if (!lookingForServers)
        startLookingForServers();
}

// One read of the source node and the configured servers, off the main queue;
// what it reads of the controller is taken here, on the main queue.
void ServersController::startLookingForServers() {
    // Set before the task exists, so a change reported right after this already finds a read under
    // way.
    lookingForServers = true;
    Task::detached(Priority::userInitiated,
                   [weak = weak_from_this(), knowsSourceNode = sourceNode.has_value(), session = session] {
                       lookForServers(weak, knowsSourceNode, session);
                   });
}

// Runs off the main queue and therefore touches the controller only inside the tasks it posts
// back. It holds the controller weakly, so a slow directory service does not keep it alive.
void ServersController::lookForServers(const std::weak_ptr<ServersController>& weak, bool knowsSourceNode,
                                       const std::shared_ptr<DirectorySession>& session) {
    // The source node is looked up only until it is known. It is posted on its own, before the
    // servers are read, so a failed server read does not lose it.
    if (!knowsSourceNode) {
        if (auto node = directory_binding::sourceNodeOfCurrentUser(session.get()))
            Task::onMain([weak, node] {
                if (auto self = weak.lock())
                    self->sourceNodeLearnt(node);
            });
    }
    auto found = directory_binding::configuredServers(session.get(), true);
    if (!found.ok())
        logInfo("Could not fetch servers: " + found.error().localizedDescription + ".");
    // The result is moved into this task, so the failure has to be logged before and `found` must
    // not be used afterwards.
    Task::onMain([weak, found = std::move(found)] {
        auto self = weak.lock();
        if (!self)
            return;
        if (found.ok())
            self->update(found.value());
        else
            self->lookingForServers = false; // the next search-policy change reads again
    });
}

// The first node learnt stays; a later one is ignored.
void ServersController::sourceNodeLearnt(std::optional<std::string> node) {
    if (!sourceNode)
        sourceNode = std::move(node);
}

// Makes new server objects on each read and leaves the old ones unchanged, so a reference kept
// from an earlier list does not show the new status.
void ServersController::update(const std::vector<ConfiguredServer>& records) {
    boundToActiveDirectory = false;
    std::vector<ServerRef> made;
    auto overall = Server::Status::available;
    for (const auto& record : records) {
        auto server = std::make_shared<Server>();
        // The new server is not in the published list yet, so its values are set silently; the
        // assignment to `servers` below is what brings them to the views.
        server->name.setSilently(record.name);
        if (record.name == "127.0.0.1") {
            server->isLocalServer = true;
            server->name.setSilently(localized("Local server", "Label for local server."));
        }
        server->setType(record.type == 1 ? Server::ServerType::quorrel : Server::ServerType::activeDirectory);
        if (record.type == 2)
            boundToActiveDirectory = true;
        if (record.status == 2) {
            server->status.setSilently(Server::Status::unavailable);
            overall = Server::Status::unavailable;
        } else if (record.status == 1) {
            server->status.setSilently(Server::Status::available);
        } else {
            server->status.setSilently(Server::Status::unknown);
            // The worst status wins, whatever the order of the records: unavailable beats unknown,
            // which beats available. Record statuses 1, 0, 2 give unavailable, and 1, 0 give
            // unknown.
            if (overall != Server::Status::unavailable)
                overall = Server::Status::unknown;
        }
        server->statusNativeColor = colorOf(server->status.peek());
        server->statusColor.setSilently(viewColor(server->statusNativeColor));
        server->typeLabel.setSilently(server->type() == Server::ServerType::quorrel
                                          ? localized(" (Quorrel)", "Suffix for server details.")
                                          : localized(" (Active Directory)", "Suffix for server details."));
        server->inAuthSearchPath.setSilently(record.inAuthSearchPath);
        // Comes after the status and inAuthSearchPath, because the text is made from both.
        server->statusDescription.setSilently(statusDescription(*server));
        made.push_back(std::move(server));
    }
    if (made.empty()) {
        serverStatus = Server::Status::none;
        serverDescription = "";
    } else if (made.size() == 1) {
        // A single server lends the summary its own name and status; only a longer list uses the
        // combined status.
        serverStatus = made.front()->status.peek();
        serverDescription = made.front()->name.peek();
    } else {
        serverStatus = overall;
        serverDescription = localized("Multiple", "Label for multiple network servers.");
    }
    servers = std::move(made);
    // Derived from serverStatus, so this has to follow the branches that set it.
    serverStatusNativeColor = colorOf(serverStatus.peek());
    serverStatusColor = viewColor(serverStatusNativeColor);
    // Cleared last, when the list and the summary agree; from here the next change may start a
    // read.
    lookingForServers = false;
}

// A server outside the authentication search path keeps its status text but has the missing policy
// added. The two statuses with an empty text are ones that update does not give to a single
// server.
std::string ServersController::statusDescription(const Server& server) {
    const bool inPolicy = server.inAuthSearchPath.peek();
    switch (server.status.peek()) {
    case Server::Status::unknown:
        return inPolicy ? localized("Unknown", "Label for server status.")
                        : localized("Unknown, missing policy", "Label for server status.");
    case Server::Status::unavailable:
        return inPolicy ? localized("No response", "Label for server status.")
                        : localized("No response, missing policy", "Label for server status.");
    case Server::Status::available:
        return inPolicy ? localized("Normal", "Label for server status.")
                        : localized("Normal, missing policy", "Label for server status.");
    case Server::Status::none:
    case Server::Status::partiallyAvailable:
        return "";
    }
    return "";
}

// Both a missing application and a failed launch are only logged; the caller learns of neither.
void ServersController::launchQuorrelUtility() {
    const auto location = workspace::urlForApplication(utilityBundle);
    if (!location) {
        logError("Could not find Quorrel Utility app.");
        return;
    }
    // The callback captures nothing, so it does not matter whether the controller still exists
    // when it runs.
    workspace::openApplication(*location, true, [](std::optional<PlatformError> error) {
        if (error)
            logError("Could not launch Quorrel Utility app: " + error->localizedDescription + ".");
    });
}

} // namespace pane
