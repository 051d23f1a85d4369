#pragma once
// The watcher of the login window's preference file and of the stored
// automatic-login password file; so far only its single instance, which the
// root view holds from the start.

#include "foundation/SharedInstance.h"

namespace pane {

class PreferencesController : public SharedInstance<PreferencesController> {
public:
    PreferencesController(const PreferencesController&) = delete;
    PreferencesController& operator=(const PreferencesController&) = delete;

private:
    friend SharedInstance<PreferencesController>;
    PreferencesController() = default;
};

} // namespace pane
