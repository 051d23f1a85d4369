/*
 * Counts and logs beeps from any thread and queues the installed flasher on the main scheduler.
 */
#include "platform/SystemBeep.h"

#include <mutex>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"

namespace pane::system_beep {

namespace {
// Any thread may beep.
struct Beeps : KeptSharedInstance<Beeps> {
    // Guards both the count and the flasher.
    std::mutex mutex;
    int count = 0;
    std::function<void()> flasher;
};
} // namespace

void beep() {
    // Copied under the lock and used after it, so logging and scheduling do not hold up other
    // threads, and replacing the flasher meanwhile leaves this beep's copy intact.
    std::function<void()> flash;
    {
        auto& beeps = Beeps::shared();
        std::lock_guard lock(beeps.mutex);
        ++beeps.count;
        flash = beeps.flasher;
    }
    logDebug("Beep.");
    if (flash)
        Scheduler::main().async(std::move(flash));
}

int count() {
    auto& beeps = Beeps::shared();
    std::lock_guard lock(beeps.mutex);
    return beeps.count;
}

void setFlasher(std::function<void()> flash) {
    auto& beeps = Beeps::shared();
    std::lock_guard lock(beeps.mutex);
    beeps.flasher = std::move(flash);
}

} // namespace pane::system_beep
