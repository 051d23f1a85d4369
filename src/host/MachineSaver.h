#pragma once
// Saves the machine file after every change the program makes: changes from any
// thread ask for one save on the main queue, so a burst of changes is written once.

#include <atomic>
#include <memory>

namespace pane {

class Machine;

class MachineSaver {
public:
    explicit MachineSaver(std::shared_ptr<Machine> machine);
    ~MachineSaver();
    MachineSaver(const MachineSaver&) = delete;
    MachineSaver& operator=(const MachineSaver&) = delete;

    int saves() const { return state_->saves; }
    // At the end, once nothing runs any more: the save that was asked for but
    // whose turn on the main queue will never come.
    void saveIfPending();

private:
    struct State {
        std::atomic<bool> scheduled{false};
        std::atomic<int> saves{0};
    };
    static void save(Machine& machine, State& state);

    std::shared_ptr<Machine> machine_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int listener_ = 0;
};

} // namespace pane
