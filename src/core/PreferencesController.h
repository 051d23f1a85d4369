#pragma once
// The watcher of the login window's preference file and of the stored
// automatic-login password file; so far only its single instance, which the
// root view holds from the start.

namespace pane {

class PreferencesController {
public:
    static PreferencesController& shared();
    static bool hasShared();
    static void resetSharedForTesting();

    PreferencesController(const PreferencesController&) = delete;
    PreferencesController& operator=(const PreferencesController&) = delete;

private:
    PreferencesController() = default;
};

} // namespace pane
