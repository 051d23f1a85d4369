#pragma once
// The host's side of host transactions: while one is open the program does not
// quit on the first stop signal; it quits when the last one closes, or at once
// on a second signal.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SettingsHost.h"

namespace pane {

class HostTransactions final : public ServiceHost {
public:
    // `quit` is called (on the calling thread) when the program may end.
    explicit HostTransactions(std::function<void()> quit) : quit_(std::move(quit)) {}

    void openTransaction(const std::string& reason, const std::optional<std::string>& description) override;
    void closeTransaction() override;

    // A stop signal arrived; returns what the program should say, if anything.
    std::optional<std::string> stopRequested();

private:
    std::mutex mutex_;
    std::vector<std::string> reasons_;
    int signals_ = 0;
    std::function<void()> quit_;
};

} // namespace pane
