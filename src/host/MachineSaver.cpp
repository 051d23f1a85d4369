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
            if (!state->scheduled.exchange(false))
                return; // saved at the end already
            if (auto alive = weakMachine.lock())
                save(*alive, *state);
        });
    });
}

void MachineSaver::save(Machine& machine, State& state) {
    try {
        machine.save();
        ++state.saves;
    } catch (const std::exception& error) {
        logError(std::string("Could not save the machine: ") + error.what());
    }
}

void MachineSaver::saveIfPending() {
    if (state_->scheduled.exchange(false))
        save(*machine_, *state_);
}

MachineSaver::~MachineSaver() {
    machine_->removeChangeListener(listener_);
}

} // namespace pane
