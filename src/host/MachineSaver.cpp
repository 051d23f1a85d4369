/*
 * Turns change notices into saves run on the main queue. The listener raises a shared flag and
 * queues one task; that task or saveIfPending, whichever lowers the flag first, does the save. The
 * state is held by shared pointer, so a queued task can outlive the saver.
 */
#include "host/MachineSaver.h"

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"

namespace pane {

MachineSaver::MachineSaver(std::shared_ptr<Machine> machine, Report report) : machine_(std::move(machine)) {
    state_->report = std::move(report);
    std::weak_ptr<Machine> weakMachine = machine_;
    listener_ = machine_->addChangeListener([state = state_, weakMachine](const MachineChange&) {
        if (state->scheduled.exchange(true))
            return;
        Scheduler::main().async([state, weakMachine] {
            // The flag falls before the save begins, so a change made during the save queues
            // another one instead of being missed.
            if (!state->scheduled.exchange(false))
                return; // saved at the end already
            if (auto saved = weakMachine.lock())
                save(state, saved);
        });
    });
}

void MachineSaver::saveIfPending() {
    if (state_->scheduled.exchange(false))
        save(state_, machine_);
}

MachineSaver::~MachineSaver() {
    machine_->removeChangeListener(listener_);
    state_->report = nullptr; // a save still queued must not reach what the report used
}

void MachineSaver::save(const std::shared_ptr<State>& state, const std::shared_ptr<Machine>& machine) {
    const auto saved = DirectoryAdministration(machine).saveChanges();
    if (saved)
        return;
    logError("Could not save the machine: " + saved.error().localizedDescription);
    if (state->report)
        state->report(unsavedChangeSentence(saved.error()));
}

} // namespace pane
