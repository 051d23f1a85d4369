#pragma once
// The extension's entry and its contract with the host: the service object that
// holds the service host, the extension object that receives the host's calls,
// and the scene list the host builds.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/AccountsService.h"
#include "foundation/SharedInstance.h"
#include "platform/SettingsHost.h"

namespace pane {

namespace ui {
class View;
}

struct AccountsExtensionMain {
    using AccountsService = pane::AccountsService;

    class AccountsExtension;

    // Makes the pane's root view, a new one on each call.
    using ContentFactory = std::function<std::shared_ptr<ui::View>()>;

    // The scenes, in order: the settings service scene with the service object,
    // then the content scene for the shared extension object, which builds its
    // content, the root view, with `content`.
    struct Scenes {
        AccountsService* service;
        AccountsExtension* extension;
        ContentFactory content;
    };
    static Scenes body();

    // The root view lives in a layer above this one: the program, which links
    // both, hands over how it is made before it builds the scenes. Main thread.
    static void setContent(ContentFactory factory);

private:
    static ContentFactory& contentFactory();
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
