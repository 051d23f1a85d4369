/*
 * Takes any text with something before "://", adds it to a shared list under that list's mutex and
 * logs it; readers get a copy.
 */
#include "platform/Workspace.h"

#include <mutex>

#include "foundation/Log.h"
#include "foundation/SharedInstance.h"

namespace pane::workspace {

namespace {
struct Opened : KeptSharedInstance<Opened> {
    std::mutex mutex;
    std::vector<std::string> urls;
};
} // namespace

bool openURL(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return false;
    {
        auto& opened = Opened::shared();
        std::lock_guard lock(opened.mutex);
        opened.urls.push_back(url);
    }
    logInfo("Opening “" + url + "”.");
    return true;
}

std::vector<std::string> openedURLs() {
    auto& opened = Opened::shared();
    std::lock_guard lock(opened.mutex);
    return opened.urls;
}

} // namespace pane::workspace
