/*
 * Records each request to open a help anchor, logs it, and passes it to the installed presenter if
 * there is one. Requests may come from any thread, so the list of anchors has a mutex and the
 * presenter pointer is atomic, while showing is moved to the main queue. The page texts are a
 * fixed table looked up by anchor.
 */
#include "platform/HelpViewer.h"

#include <atomic>
#include <map>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"

namespace pane::help_viewer {

namespace {
// What the stand-in was asked to open; any thread may ask.
struct Opened : KeptSharedInstance<Opened> {
    std::mutex mutex;
    std::vector<std::string> anchors;
};

// Not owned: nothing here deletes the presenter, so whoever installs it must install null or
// another one before it goes.
std::atomic<HelpPresenter*> installed{nullptr};
} // namespace

void openHelpAnchor(const std::string& anchor) {
    {
        // The inner block releases the lock before logging and queuing.
        auto& opened = Opened::shared();
        std::lock_guard lock(opened.mutex);
        opened.anchors.push_back(anchor);
    }
    logInfo("Opening the help at “" + anchor + "”.");
    // Checked here to avoid queuing for nothing, and again in the queued block because the
    // presenter may have been removed by then.
    if (!HelpPresenter::current())
        return;
    // Asked for on any thread, shown on the main queue by whichever presenter is there then.
    Scheduler::main().async([anchor] {
        if (auto* presenter = HelpPresenter::current())
            presenter->show(anchor, pageFor(anchor));
    });
}

std::vector<std::string> openedAnchors() {
    // Returns a copy, so the caller reads it without the lock.
    auto& opened = Opened::shared();
    std::lock_guard lock(opened.mutex);
    return opened.anchors;
}

HelpPage pageFor(const std::string& anchor) {
    static const std::map<std::string, HelpPage> pages{
        {"accounts-pane",
         {"Accounts", "Here you add, change and remove the users and groups of this computer. Adding or "
                      "removing an account asks for an administrator’s name and password."}},
        {"accounts-user",
         {"User accounts",
          "A user’s full name can be changed here; saving it asks for an administrator’s name "
          "and password, and Undo puts the old name back after asking again."}},
        {"accounts-sharing-only-user",
         {"Sharing-only accounts",
          "A sharing-only account can use shared folders of this computer but cannot "
          "log in to it."}},
        {"accounts-guest-user",
         {"The guest user",
          "Guests can log in without a password; what they leave behind is deleted when they "
          "log out."}},
        {"accounts-group",
         {"Groups", "A group’s name can be changed here; saving it asks for an administrator’s name and "
                    "password."}},
    };
    if (const auto found = pages.find(anchor); found != pages.end())
        return found->second;
    // The unknown anchor itself becomes the title.
    return {anchor, "The help for this topic is not installed on this computer."};
}

HelpPresenter* HelpPresenter::current() {
    return installed.load();
}

void HelpPresenter::install(HelpPresenter* presenter) {
    installed = presenter;
}

} // namespace pane::help_viewer
