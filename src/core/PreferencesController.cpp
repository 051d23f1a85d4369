/*
 * Watches the login preference file and the /etc/ folder, and has automatic login validated on the
 * main queue when they change. start() arms both sources through armSource(). A preference event
 * leads to validation and to a cycle of cancel, pause and arming again; a folder event only
 * compares whether the password file exists with the remembered flag. Sources and descriptors are
 * set and handed out under the mutex, since handlers and main tasks share them.
 */
#include "core/PreferencesController.h"

#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/SystemServices.h"

namespace pane {

namespace {
constexpr double rearmPause = 0.010;
// Deletion is included because replacing the file removes the one the descriptor refers to.
constexpr file_events::EventMask preferenceFileEvents =
    file_events::eventWrite | file_events::eventDelete | file_events::eventExtend;
constexpr file_events::EventMask folderEvents = file_events::eventWrite | file_events::eventDelete;

void validateAutoLoginOnMain() {
    Task::onMain([] { LoginController::shared().validateAutoLogin(); });
}
} // namespace

PreferencesController::~PreferencesController() {
    // Their cancel handlers close the descriptors.
    if (vestranePreferenceFileSystemObject_)
        vestranePreferenceFileSystemObject_->cancel();
    if (etcFileSystemObject_)
        etcFileSystemObject_->cancel();
}

// Must run after construction: armSource() calls weak_from_this(), which is empty until a
// shared_ptr owns the object. The flag is read before the folder is watched, so the first event
// has a state to compare with.
void PreferencesController::start() {
    startLoginPreferencesMonitoring();
    wexpassFileExists = wexpassExistsNow();
    startEtcMonitoring();
}

bool PreferencesController::wexpassExistsNow() {
    return disk_space::exists(wexpassFilePath);
}

file_events::SourceRef PreferencesController::armSource(const char* path, file_events::EventMask mask,
                                                        void (PreferencesController::*changed)(),
                                                        std::int32_t& descriptor) {
    descriptor = file_events::openForEventNotification(path);
    auto source = file_events::Source::make(descriptor, mask);
    if (!source) {
        logInfo(std::string("Could not open ") + path + " for watching.");
        return nullptr;
    }
    // The controller holds the source and the source holds this handler, so a strong pointer here
    // would keep both alive.
    std::weak_ptr<PreferencesController> weak = weak_from_this();
    source->setEventHandler([weak, changed] {
        if (auto controller = weak.lock())
            (controller.get()->*changed)();
    });
    // Each source closes the descriptor it was made on, never a newer one.
    source->setCancelHandler([fd = descriptor] { ::close(fd); });
    // Activation comes last, so no event can arrive before both handlers are in place.
    source->activate();
    return source;
}

void PreferencesController::startLoginPreferencesMonitoring() {
    std::int32_t descriptor = -1;
    auto source = armSource(preferenceFilePath, preferenceFileEvents,
                            &PreferencesController::loginPreferencesChanged, descriptor);
    std::lock_guard lock(mutex_);
    vestranePreferenceFileDescriptor_ = descriptor;
    vestranePreferenceFileSystemObject_ = std::move(source);
}

void PreferencesController::startEtcMonitoring() {
    std::int32_t descriptor = -1;
    auto source = armSource(etcFolderPath, folderEvents, &PreferencesController::etcChanged, descriptor);
    std::lock_guard lock(mutex_);
    etcFileDescriptor_ = descriptor;
    etcFileSystemObject_ = std::move(source);
}

void PreferencesController::loginPreferencesChanged() {
    validateAutoLoginOnMain();
    // Each stage locks the weak pointer afresh, so the controller may go away during the pause and
    // the rest then does nothing.
    std::weak_ptr<PreferencesController> weak = weak_from_this();
    Task::detached(Priority::defaultPriority, [weak] {
        if (auto controller = weak.lock()) {
            if (auto source = controller->vestranePreferenceFileSystemObject())
                source->cancel();
        }
        // The pause lets a replacing write finish before the file is opened again.
        Scheduler::global().asyncAfter(rearmPause, [weak] {
            Task::onMain([weak] {
                if (auto controller = weak.lock())
                    controller->startLoginPreferencesMonitoring();
            });
        });
    });
}

// Other entries in the folder raise events too, and those leave the flag equal and return early.
// When the password file appears while the flag is false, the two differ, so the flag becomes true
// and validation runs. Comparing and setting inside one main task keeps overlapping events from
// acting on the same change twice.
void PreferencesController::etcChanged() {
    std::weak_ptr<PreferencesController> weak = weak_from_this();
    Task::onMain([weak] {
        const auto controller = weak.lock();
        if (!controller)
            return;
        const bool exists = wexpassExistsNow();
        if (exists == controller->wexpassFileExists)
            return;
        controller->wexpassFileExists = exists;
        LoginController::shared().validateAutoLogin();
    });
}

// Returns a copy of the reference, so the caller can cancel the source after the lock is released,
// even if the field has been replaced since.
file_events::SourceRef PreferencesController::vestranePreferenceFileSystemObject() const {
    std::lock_guard lock(mutex_);
    return vestranePreferenceFileSystemObject_;
}

std::int32_t PreferencesController::vestranePreferenceFileDescriptor() const {
    std::lock_guard lock(mutex_);
    return vestranePreferenceFileDescriptor_;
}

file_events::SourceRef PreferencesController::etcFileSystemObject() const {
    std::lock_guard lock(mutex_);
    return etcFileSystemObject_;
}

std::int32_t PreferencesController::etcFileDescriptor() const {
    std::lock_guard lock(mutex_);
    return etcFileDescriptor_;
}

} // namespace pane
