#include "host/MachineSaver.h"

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/Machine.h"

namespace pane {

MachineSaver::MachineSaver(std::shared_ptr<Machine> machine) : machine_(std::move(machine)) {
    std::weak_ptr<Machine> weakMachine = machine_;
    listener_ = machine_->addChangeListener([state = state_, weakMachine](const MachineChange&) {
        if (state->scheduled.exchange(true))
            return;
        Scheduler::main().async([state, weakMachine] {
            state->scheduled = false;
            auto saved = weakMachine.lock();
            if (!saved)
                return;
            try {
                saved->save();
            } catch (const std::exception& error) {
                logError(std::string("Could not save the machine: ") + error.what());
            }
        });
    });
}

MachineSaver::~MachineSaver() {
    machine_->removeChangeListener(listener_);
}

} // namespace pane
