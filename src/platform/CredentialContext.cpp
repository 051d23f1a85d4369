/*
 * Keeps credentials by type behind a mutex in each context, and a process-wide table that finds a
 * context again by its ID. The table holds weak pointers, so it keeps no context alive, and
 * looking up one that is gone gives null. Invalidation clears the values and bars reading for
 * good.
 */
#include "platform/CredentialContext.h"

#include <vector>

#include "foundation/UUID.h"

namespace pane {

namespace {
std::mutex registryMutex;
std::map<std::string, std::weak_ptr<CredentialContext>>& registry() {
    static std::map<std::string, std::weak_ptr<CredentialContext>> contexts;
    return contexts;
}
} // namespace

std::shared_ptr<CredentialContext> CredentialContext::make() {
    std::shared_ptr<CredentialContext> context(new CredentialContext());
    // The ID is set before the context enters the registry and not changed later, which is why
    // externalized can read it without the lock.
    context->id_ = UUID::random().string();
    std::lock_guard lock(registryMutex);
    registry()[context->id_] = context;
    return context;
}

std::shared_ptr<CredentialContext> CredentialContext::fromExternalized(const std::string& blob) {
    std::lock_guard lock(registryMutex);
    auto it = registry().find(blob);
    return it == registry().end() ? nullptr : it->second.lock();
}

void CredentialContext::setCredential(int type, Secret value) {
    std::lock_guard lock(mutex_);
    credentials_[type] = std::move(value);
}

bool CredentialContext::isCredentialSet(int type) const {
    std::lock_guard lock(mutex_);
    return !invalidated_ && credentials_.contains(type);
}

std::optional<Secret> CredentialContext::credential(int type, PlatformError* error) const {
    std::lock_guard lock(mutex_);
    // Checked first because invalidate empties the map; otherwise the caller would get -1001 in
    // place of -1000.
    if (invalidated_) {
        if (error)
            *error = {-1000, "The credential context is invalidated."};
        return std::nullopt;
    }
    auto it = credentials_.find(type);
    if (it == credentials_.end()) {
        if (error)
            *error = {-1001, "No credential of this type is set."};
        return std::nullopt;
    }
    return it->second;
}

void CredentialContext::credentialOfType(
    int type, std::function<void(std::optional<Secret>, std::optional<PlatformError>)> reply) const {
    PlatformError error;
    auto value = credential(type, &error);
    // credential has released the mutex by now, so reply may call back into this context. It runs
    // on the caller's thread, before this method returns.
    if (value)
        reply(std::move(value), std::nullopt);
    else
        reply(std::nullopt, error);
}

void CredentialContext::invalidate() {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    credentials_.clear();
}

bool CredentialContext::invalidated() const {
    std::lock_guard lock(mutex_);
    return invalidated_;
}

} // namespace pane
