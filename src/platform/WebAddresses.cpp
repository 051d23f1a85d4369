/*
 * Keeps one process-wide list of the https addresses it was asked to open. A text that passes the
 * check is appended under the mutex and then logged, and readers get a copy taken under the same
 * mutex.
 */
#include "platform/WebAddresses.h"

#include <algorithm>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/SharedInstance.h"

namespace pane {

namespace {
std::mutex addressesMutex;
std::vector<std::string>& kept() {
    static std::vector<std::string> value;
    return value;
}
const SharedStateReset addressesReset{[] {
    std::lock_guard lock(addressesMutex);
    kept().clear();
}};

bool isWebAddress(const std::string& text) {
    const std::string scheme = "https://";
    if (text.size() <= scheme.size() || text.compare(0, scheme.size(), scheme) != 0)
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}
} // namespace

bool WebAddresses::open(const std::string& address) {
    if (!isWebAddress(address))
        return false;
    {
        std::lock_guard lock(addressesMutex);
        kept().push_back(address);
    }
    logInfo("Opened the web address " + address + ".");
    return true;
}

std::vector<std::string> WebAddresses::opened() {
    std::lock_guard lock(addressesMutex);
    return kept();
}

} // namespace pane
