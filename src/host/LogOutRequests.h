#pragma once
// The host's receiver of the events the pane sends: a log-out request to the
// system process is reported; the stand-in host logs nobody out.

namespace pane {

// Receives the events for the program's lifetime (until the guard goes).
class LogOutRequests {
public:
    LogOutRequests();
    ~LogOutRequests();
    LogOutRequests(const LogOutRequests&) = delete;
    LogOutRequests& operator=(const LogOutRequests&) = delete;
};

} // namespace pane
