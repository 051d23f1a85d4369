#pragma once
// The watcher of the login window's preference file and of the stored
// automatic-login password file: either change asks the login controller to
// validate automatic login again. The preference-file source is replaced after
// each event (a replaced file is a new one to watch); the folder source stays.

#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/SharedInstance.h"
#include "platform/FileEvents.h"

namespace pane {

class PreferencesController : public std::enable_shared_from_this<PreferencesController>,
                              public SharedInstance<PreferencesController> {
public:
    static constexpr const char* preferenceFilePath = "/Library/Preferences/com.velmora.vestrane.plist";
    static constexpr const char* etcFolderPath = "/etc/";
    static constexpr const char* wexpassFilePath = "/etc/wexpass";

    ~PreferencesController();
    PreferencesController(const PreferencesController&) = delete;
    PreferencesController& operator=(const PreferencesController&) = delete;

    // Opens the preference file and arms a source on it; a failed open arms
    // nothing, so the watching ends there.
    void startLoginPreferencesMonitoring();
    // The same for the folder of the password file.
    void startEtcMonitoring();

    // The sources' change handlers (on the global queue).
    void loginPreferencesChanged();
    void etcChanged();

    // The fields, read under the controller's lock.
    file_events::SourceRef vestranePreferenceFileSystemObject() const;
    std::int32_t vestranePreferenceFileDescriptor() const;
    file_events::SourceRef etcFileSystemObject() const;
    std::int32_t etcFileDescriptor() const;
    bool wexpassFileExists = false;

private:
    friend SharedInstance<PreferencesController>;
    PreferencesController() = default;
    void start();
    static bool wexpassExistsNow();
    // A source on `path` whose cancel handler closes the descriptor it was made on.
    file_events::SourceRef armSource(const char* path, file_events::EventMask mask,
                                     void (PreferencesController::*changed)(), std::int32_t& descriptor);

    // The sources are read by the handlers' tasks off the main queue.
    mutable std::mutex mutex_;
    file_events::SourceRef vestranePreferenceFileSystemObject_;
    std::int32_t vestranePreferenceFileDescriptor_ = -1;
    file_events::SourceRef etcFileSystemObject_;
    std::int32_t etcFileDescriptor_ = -1;
};

} // namespace pane
