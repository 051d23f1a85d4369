#pragma once
// The controller of profile-forced settings; so far only its single instance,
// which the root view holds from the start.

namespace pane {

class ManagedPreferencesController {
public:
    static ManagedPreferencesController& shared();
    static bool hasShared();
    static void resetSharedForTesting();

    ManagedPreferencesController(const ManagedPreferencesController&) = delete;
    ManagedPreferencesController& operator=(const ManagedPreferencesController&) = delete;

private:
    ManagedPreferencesController() = default;
};

} // namespace pane
