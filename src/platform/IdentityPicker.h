#pragma once
// The platform's identity picker: a sheet that offers the identities its
// configuration allows and hands back the ones picked, in its order. The host
// installs a presenter that shows it over a window; tests install their own.
// Main queue only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UUID.h"
#include "platform/PlatformWindow.h"

namespace pane {

struct PickedIdentity {
    enum class Kind { user, group, other };
    Kind kind = Kind::user;
    bool hasIdentity = true; // whether the platform identity behind it is known
    std::optional<std::string> fullName;
    std::optional<UUID> uuid;
};

class IdentityPicker {
public:
    static constexpr int ok = 1;
    static constexpr int cancel = 0;

    struct Configuration {
        bool allowsMultipleSelection = false;
        bool showsHiddenIdentities = true;
        bool showsGroups = true;
        bool showsUsers = true;
        bool showsLocalIdentities = true;
        bool showsSharingOnlyUsers = true;
        bool showsNetworkIdentities = true;
        bool showsNewPersonButton = true;
        bool showsContacts = true;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };
    Configuration configuration;

    void setAllowsMultipleSelection(bool on) { configuration.allowsMultipleSelection = on; }
    void setShowsHiddenIdentities(bool on) { configuration.showsHiddenIdentities = on; }
    void setShowsGroups(bool on) { configuration.showsGroups = on; }
    void setShowsUsers(bool on) { configuration.showsUsers = on; }
    void setShowsLocalIdentities(bool on) { configuration.showsLocalIdentities = on; }
    void setShowsSharingOnlyUsers(bool on) { configuration.showsSharingOnlyUsers = on; }
    void setShowsNetworkIdentities(bool on) { configuration.showsNetworkIdentities = on; }
    void setShowsNewPersonButton(bool on) { configuration.showsNewPersonButton = on; }
    void setShowsContacts(bool on) { configuration.showsContacts = on; }

    // Shows the picker over the window and returns at once; the completion gets
    // `ok` or `cancel` on the main queue when it ends. Without a presenter it
    // ends cancelled.
    void runModalForWindow(const PlatformWindow& window, std::function<void(int)> completion);
    // What the last run picked, in the picker's order.
    const std::vector<PickedIdentity>& identities() const { return identities_; }
    void setIdentities(std::vector<PickedIdentity> picked) { identities_ = std::move(picked); }

    class Presenter {
    public:
        virtual ~Presenter() = default;
        // Ends by calling `done` with the response, once.
        virtual void present(IdentityPicker& picker, int windowNumber, std::function<void(int)> done) = 0;
        static Presenter* current();
        static void install(Presenter* presenter);
    };

private:
    std::vector<PickedIdentity> identities_;
};

} // namespace pane
