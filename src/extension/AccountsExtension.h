#pragma once
// The extension's entry and its contract with the host: the service object that
// holds the service host, the extension object that receives the host's calls,
// and the scene list the host builds.

#include <memory>
#include <mutex>
#include <string>

#include "core/AccountsService.h"
#include "foundation/SharedInstance.h"
#include "platform/SettingsHost.h"

namespace pane {

struct AccountsExtensionMain {
    using AccountsService = pane::AccountsService;

    class AccountsExtension;

    // The scenes, in order: the settings service scene with the service object,
    // then the content scene for the shared extension object.
    struct Scenes {
        AccountsService* service;
        AccountsExtension* extension;
    };
    static Scenes body();
};

// Kept at one address, like the service object.
class AccountsExtensionMain::AccountsExtension : public KeptSharedInstance<AccountsExtension> {
public:
    std::shared_ptr<SettingsHost> settingsHost() const;
    void setSettingsHost(std::shared_ptr<SettingsHost> host);

    // Host callbacks: each starts one main-queue task and returns at once.
    void willSelect();
    void didUnselect();
    void revealElementForKey(std::string key);

    // Destroys the platform's shared credentials, then forgets the cached ones.
    static void wipeCredentials();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<SettingsHost> settingsHost_;
};

using AccountsExtension = AccountsExtensionMain::AccountsExtension;

} // namespace pane
