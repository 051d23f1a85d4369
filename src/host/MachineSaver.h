#pragma once
// Saves the machine file after every change the program makes beside the write
// service (which saves its own): changes from any thread ask for one save on the
// main queue, so a burst of changes is written once. A save that fails is logged
// and reported, so that no one takes the change for kept.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace pane {

class Machine;

class MachineSaver {
public:
    // `report` is told, on the main queue, the sentence for a save that failed.
    using Report = std::function<void(const std::string& sentence)>;
    explicit MachineSaver(std::shared_ptr<Machine> machine, Report report = {});
    ~MachineSaver();
    MachineSaver(const MachineSaver&) = delete;
    MachineSaver& operator=(const MachineSaver&) = delete;

    // At the end, once nothing runs any more: the save that was asked for but
    // whose turn on the main queue will never come.
    void saveIfPending();

private:
    struct State {
        std::atomic<bool> scheduled{false};
        Report report;
    };
    static void save(const std::shared_ptr<State>& state, const std::shared_ptr<Machine>& machine);

    std::shared_ptr<Machine> machine_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int listener_ = 0;
};

} // namespace pane
