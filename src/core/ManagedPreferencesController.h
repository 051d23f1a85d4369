#pragma once
// The controller of profile-forced settings; so far only its single instance,
// which the root view holds from the start.

#include "foundation/SharedInstance.h"

namespace pane {

class ManagedPreferencesController : public SharedInstance<ManagedPreferencesController> {
public:
    ManagedPreferencesController(const ManagedPreferencesController&) = delete;
    ManagedPreferencesController& operator=(const ManagedPreferencesController&) = delete;

private:
    friend SharedInstance<ManagedPreferencesController>;
    ManagedPreferencesController() = default;
};

} // namespace pane
