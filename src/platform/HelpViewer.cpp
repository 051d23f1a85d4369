#include "platform/HelpViewer.h"

#include <mutex>

#include "foundation/Log.h"
#include "foundation/SharedInstance.h"

namespace pane::help_viewer {

namespace {
// What the stand-in was asked to open; any thread may ask.
struct Opened : KeptSharedInstance<Opened> {
    std::mutex mutex;
    std::vector<std::string> anchors;
};
} // namespace

void openHelpAnchor(const std::string& anchor) {
    {
        auto& opened = Opened::shared();
        std::lock_guard lock(opened.mutex);
        opened.anchors.push_back(anchor);
    }
    logInfo("Opening the help at “" + anchor + "”.");
}

std::vector<std::string> openedAnchors() {
    auto& opened = Opened::shared();
    std::lock_guard lock(opened.mutex);
    return opened.anchors;
}

} // namespace pane::help_viewer
