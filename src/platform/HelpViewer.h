#pragma once
// The system's help viewer: opens the help book at an anchor. The stand-in has
// no help books: it keeps what was asked for, logs it, and has the installed
// presenter show a short page for the anchor in the window.

#include <string>
#include <vector>

namespace pane::help_viewer {

void openHelpAnchor(const std::string& anchor);
// What was opened since the start (or the last reset of the shared
// instances), oldest first.
std::vector<std::string> openedAnchors();

struct HelpPage {
    std::string title;
    std::string text;
};
// The stand-in's page for an anchor; an unknown anchor gets a page that says so.
HelpPage pageFor(const std::string& anchor);

// Shows opened pages. The host installs one that presents a sheet over the
// pane's window; without one, opening only logs. Called on the main queue.
class HelpPresenter {
public:
    virtual ~HelpPresenter() = default;
    virtual void show(const std::string& anchor, const HelpPage& page) = 0;

    static HelpPresenter* current();
    static void install(HelpPresenter* presenter);
};

} // namespace pane::help_viewer
