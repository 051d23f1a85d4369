/*
 * Keeps observer registrations under a mutex and delivers postings to them on the main queue. post
 * only queues a task; deliver picks the matching entries when that task runs, so an observer added
 * in between is called too. Callbacks run with the mutex released. The three shared centers are
 * separate objects, and a posting to one does not reach the observers of another.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "foundation/Scheduler.h"

namespace pane {

// A Notification "A" with path "/V" reads "name = A; userInfo = {path = /V}", and a list of a and
// b prints as "(a, b)". Keys come out sorted, as the map holds them. An empty userInfo still
// prints its braces, while an absent one leaves just the name.
std::string Notification::description() const {
    std::string text = "name = " + name;
    if (!userInfo)
        return text;
    text += "; userInfo = {";
    bool first = true;
    for (const auto& [key, value] : *userInfo) {
        text += first ? "" : "; ";
        first = false;
        text += key + " = ";
        if (const auto* number = std::get_if<std::int64_t>(&value))
            text += fmt::format("{}", *number);
        else if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            text += fmt::format("({})", fmt::join(*list, ", "));
        else
            text += std::get<std::string>(value);
    }
    return text + "}";
}

NotificationCenter& NotificationCenter::distributedCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter& NotificationCenter::workspaceCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, Callback callback,
                                     SuspensionBehavior behavior) {
    std::lock_guard lock(mutex_);
    // The id tells registrations apart even when observer and name are equal; registering twice
    // means being called twice.
    entries_.push_back({nextId_++, {observer, std::move(name), behavior}, std::move(callback)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_,
                  [observer](const Entry& entry) { return entry.registration.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& entry) {
        return entry.registration.observer == observer && entry.registration.name == name;
    });
}

std::vector<NotificationCenter::Registration> NotificationCenter::registrations() const {
    std::lock_guard lock(mutex_);
    std::vector<Registration> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_)
        out.push_back(entry.registration);
    return out;
}

void NotificationCenter::post(Notification notification) {
    if (!Scheduler::installed())
        return;
    // The task holds a bare pointer to the center, so the center must outlive it. The shared
    // centers are function statics and last until the program exits.
    Scheduler::main().async([this, notification = std::move(notification)] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification& notification) {
    // Callbacks are copied out because one of them may add or remove observers, which would
    // invalidate a loop over entries_ or destroy the function while it runs.
    std::vector<std::pair<std::uint64_t, Callback>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.registration.name == notification.name)
                targets.emplace_back(entry.id, entry.callback);
        }
    }
    for (const auto& [id, callback] : targets) {
        // An earlier observer may have removed a later one.
        bool registered = false;
        {
            std::lock_guard lock(mutex_);
            // Matching by id rather than by observer means that one removed and added again during
            // this delivery has a new id and is not called through its old callback.
            registered = std::any_of(entries_.begin(), entries_.end(),
                                     [id = id](const Entry& entry) { return entry.id == id; });
        }
        // The lock is already released here: std::mutex is not recursive, so a callback that calls
        // addObserver or removeObserver under it would deadlock.
        if (registered)
            callback(notification);
    }
}

} // namespace pane
