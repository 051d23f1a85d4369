#pragma once
// The account-administration service: which machine its class-level record
// lookups read. The program sets it once after loading the machine; tests set
// their own and clear it afterwards.

#include <memory>

namespace pane {

class Machine;

class AccountAdministration {
public:
    // The machine in use, or none before one is set. Safe from any thread.
    static std::shared_ptr<Machine> machine();
    static void setMachine(std::shared_ptr<Machine> machine);
};

} // namespace pane
