#pragma once
// Notification centers: the system's distributed center, through which the
// directory announces account changes, and the process's own center. Observers
// register a callback for a name; a posting reaches every observer of its name
// in a task on the main queue. Safe to post from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pane {

// A number, a text, or a list of texts (the domains of a profile change).
using NotificationValue = std::variant<std::int64_t, std::string, std::vector<std::string>>;
using NotificationUserInfo = std::map<std::string, NotificationValue>;

struct Notification {
    std::string name;
    std::optional<NotificationUserInfo> userInfo;

    // "name = …; userInfo = {key = value; …}", for log messages.
    std::string description() const;
};

// How a distributed notification is delivered while the process suspends
// delivery; kept with the registration (nothing here suspends delivery).
enum class SuspensionBehavior { drop = 1, coalesce = 2, hold = 3, deliverImmediately = 4 };

class NotificationCenter {
public:
    static NotificationCenter& distributedCenter();
    static NotificationCenter& defaultCenter();
    // The workspace's center: volume mounts and unmounts.
    static NotificationCenter& workspaceCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    using Callback = std::function<void(const Notification&)>;

    // Registers `callback` for the notifications named `name` from any sender;
    // `observer` identifies the registration for its removal.
    void addObserver(const void* observer, std::string name, Callback callback,
                     SuspensionBehavior behavior = SuspensionBehavior::coalesce);
    // Removes every registration of the observer, or those for one name.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    // Starts one main-queue task that calls every observer registered for the
    // name when it runs, in registration order. Dropped when no scheduler runs.
    void post(Notification notification);

    struct Registration {
        const void* observer;
        std::string name;
        SuspensionBehavior behavior;
    };
    std::vector<Registration> registrations() const;

private:
    struct Entry {
        std::uint64_t id;
        Registration registration;
        Callback callback;
    };
    void deliver(const Notification& notification);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

} // namespace pane
