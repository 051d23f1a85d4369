#pragma once
// A service host that records the transactions it is asked to open and close.

#include <optional>
#include <string>
#include <vector>

#include "platform/SettingsHost.h"

namespace pane::testing {

class RecordingServiceHost final : public ServiceHost {
public:
    void openTransaction(const std::string& reason, const std::optional<std::string>& description) override {
        calls.push_back("open: " + reason + (description ? " / " + *description : ""));
        ++open;
    }
    void closeTransaction() override {
        calls.push_back("close");
        --open;
    }
    std::vector<std::string> calls;
    int open = 0;
};

} // namespace pane::testing
