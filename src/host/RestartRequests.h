#pragma once
// The host's receiver of restart requests: each is journalled and logged; the
// stand-in restarts nothing.

#include <memory>

namespace pane {

class Machine;

// Receives the requests for the program's lifetime (until the returned guard goes).
class RestartRequests {
public:
    explicit RestartRequests(std::shared_ptr<Machine> machine);
    ~RestartRequests();
    RestartRequests(const RestartRequests&) = delete;
    RestartRequests& operator=(const RestartRequests&) = delete;
};

} // namespace pane
