#pragma once

#include <string>

namespace pane {

// An error a platform service reports: a status code and a sentence for logs.
struct PlatformError {
    int code = 0;
    std::string localizedDescription;
};

} // namespace pane
