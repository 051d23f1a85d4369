#pragma once
// The credential context a password sheet fills: credentials by type (the
// password is type -5), readable until the context is invalidated. A context can
// be externalized to an opaque blob and made again from it within the process.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Secret.h"
#include "platform/PlatformError.h"

namespace pane {

inline constexpr int passwordCredentialType = -5;

class CredentialContext : public std::enable_shared_from_this<CredentialContext> {
public:
    static std::shared_ptr<CredentialContext> make();
    // None when the blob names no live context of this process.
    static std::shared_ptr<CredentialContext> fromExternalized(const std::string& blob);

    void setCredential(int type, Secret value);
    bool isCredentialSet(int type) const;
    std::optional<Secret> credential(int type, PlatformError* error) const;
    void
    credentialOfType(int type,
                     std::function<void(std::optional<Secret>, std::optional<PlatformError>)> reply) const;
    void invalidate();
    bool invalidated() const;
    std::string externalized() const { return id_; }

private:
    CredentialContext() = default;
    mutable std::mutex mutex_;
    std::map<int, Secret> credentials_;
    bool invalidated_ = false;
    std::string id_;
};

} // namespace pane
