#include "platform/AccountAdministration.h"

#include <mutex>

#include "platform/Machine.h"

namespace pane {

namespace {
std::mutex machineMutex;
std::shared_ptr<Machine>& sharedMachine() {
    static std::shared_ptr<Machine> machine;
    return machine;
}
} // namespace

std::shared_ptr<Machine> AccountAdministration::machine() {
    std::lock_guard lock(machineMutex);
    return sharedMachine();
}

void AccountAdministration::setMachine(std::shared_ptr<Machine> machine) {
    std::lock_guard lock(machineMutex);
    sharedMachine() = std::move(machine);
}

} // namespace pane
