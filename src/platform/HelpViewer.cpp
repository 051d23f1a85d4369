#include "platform/HelpViewer.h"

#include <mutex>

#include "foundation/Log.h"

namespace pane::help_viewer {

namespace {
std::mutex mutex;
std::vector<std::string>& opened() {
    static std::vector<std::string> anchors;
    return anchors;
}
} // namespace

void openHelpAnchor(const std::string& anchor) {
    {
        std::lock_guard lock(mutex);
        opened().push_back(anchor);
    }
    logInfo("Opening the help at “" + anchor + "”.");
}

std::vector<std::string> openedAnchors() {
    std::lock_guard lock(mutex);
    return opened();
}

void resetForTesting() {
    std::lock_guard lock(mutex);
    opened().clear();
}

} // namespace pane::help_viewer
