/*
 * Shows one help page at a time in a sheet over a window that is held weakly, so help does not
 * keep the window alive. Each show() cancels the sheet it opened before, through shown_, and keeps
 * the new sheet's control there.
 */
#include "platform-sheets/HelpSheet.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

HelpSheet::HelpSheet(std::weak_ptr<Window> window) : window_(std::move(window)) {
    HelpPresenter::install(this);
}

HelpSheet::~HelpSheet() {
    if (HelpPresenter::current() == this)
        HelpPresenter::install(nullptr);
}

void HelpSheet::show(const std::string& /*anchor*/, const help_viewer::HelpPage& page) {
    const auto window = window_.lock();
    if (!window)
        return;
    // The old sheet is cancelled first, because shown_ is the handle kept for it and is
    // overwritten next.
    shown_.cancel();
    shown_ = window->presentSheet(
        [page](SheetControl sheet) {
            return Form({Section({Verbatim(page.text).id("help-text")}, Verbatim(page.title))})
                .formStyleGrouped()
                .identifier("help-page")
                .id("help-page")
                .toolbar({ToolbarItem(ToolbarPlacement::confirmationAction,
                                      Button(Verbatim("Done"), [sheet] {
                                          sheet.confirm();
                                      }).keyboardShortcut(KeyboardShortcut::defaultAction()))});
        },
        [](bool) {});
}

} // namespace pane
