// Fast user switching: the machine-wide preference and the user menu in the menu bar.

#include "foundation/Log.h"
#include "login/LoginController.h"
#include "platform/MachinePreferences.h"
#include "platform/MenuExtras.h"

namespace pane {

namespace {
// One key for every user of the machine: it is written under anyApplication, not in one user's
// domain.
constexpr const char* multipleSessionKey = "MultipleSessionEnabled";
}

// The preference is stored before the menu is touched, so when the lookup fails the setting still
// holds and just the menu stays as it was.
void LoginController::toggleMultiSessionEnable(bool enable) {
    UserUtilities::setMachineBOOLValue(enable, multipleSessionKey, preferences::anyApplication);
    UserUtilities::setMachinePreferencesForDomain(preferences::anyApplication);

    std::optional<menu_extras::ExtraRef> extra;
    const int error = menu_extras::findLoadedExtra(userMenuExtra, extra);
    if (error != 0) {
        logNotice("Could not locate menu extra: error " + std::to_string(error) + ".");
        return;
    }
    if (!enable) {
        menu_extras::removeExtra(extra, 0);
        return;
    }
    // An extra that is already loaded is kept, so turning the option on twice does not add a
    // second one.
    if (extra)
        return;
    const auto url = menu_extras::fileURLFromPath(userMenuExtraPath, false);
    if (!url)
        return;
    std::optional<menu_extras::ExtraRef> added;
    menu_extras::addExtra(*url, userMenuExtraPosition, 0, added);
}

} // namespace pane
