#pragma once
// The dynamic store's stand-in: named sessions that watch notification keys.
// A change of a key calls back every session watching it, on the main queue,
// and every subscriber of that key (a trigger that is no session).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pane {

class DynamicStoreConnection : public std::enable_shared_from_this<DynamicStoreConnection> {
public:
    using Callback = void (*)(DynamicStoreConnection& store, const std::vector<std::string>& changedKeys,
                              void* context);
    // The context is held without retaining it; `invalidate()` before it goes.
    static std::shared_ptr<DynamicStoreConnection> create(std::string name, Callback callback, void* context);
    ~DynamicStoreConnection();

    const std::string& name() const { return name_; }
    // False when the store refuses them.
    bool setNotificationKeys(std::vector<std::string> keys);
    // No callback after this.
    void invalidate();

    DynamicStoreConnection(std::string name, Callback callback, void* context)
        : name_(std::move(name)), callback_(callback), context_(context) {}

private:
    friend void notifyDynamicStoreKeyChanged(const std::string& key);
    std::string name_;
    Callback callback_;
    void* context_;
    std::vector<std::string> keys_;
    bool valid_ = true;
};

// Tells the sessions watching `key` and the subscribers of `key`.
void notifyDynamicStoreKeyChanged(const std::string& key);

// A subscriber of one key; called on the main queue. The answer ends it.
using DynamicStoreSubscription = std::shared_ptr<void>;
DynamicStoreSubscription subscribeToDynamicStoreKey(std::string key, std::function<void()> changed);

} // namespace pane
