/*
 * Hands the picker to the installed presenter and posts its response to the main queue, so the
 * completion does not run inside the presenter's own callback.
 */
#include "platform/IdentityPicker.h"

#include <atomic>

#include "foundation/Scheduler.h"

namespace pane {

namespace {
// Not owned: whoever installs a presenter keeps it alive while it is installed.
std::atomic<IdentityPicker::Presenter*> installed{nullptr};
}

IdentityPicker::Presenter* IdentityPicker::Presenter::current() {
    return installed.load();
}

void IdentityPicker::Presenter::install(Presenter* presenter) {
    installed.store(presenter);
}

void IdentityPicker::runModalForWindow(const PlatformWindow& window, std::function<void(int)> completion) {
    // A cancelled run must not offer the previous picks.
    identities_.clear();
    auto* presenter = Presenter::current();
    if (!presenter) {
        Scheduler::main().async([completion = std::move(completion)] { completion(cancel); });
        return;
    }
    presenter->present(*this, window.windowNumber(), [completion = std::move(completion)](int response) {
        Scheduler::main().async([completion, response] { completion(response); });
    });
}

} // namespace pane
