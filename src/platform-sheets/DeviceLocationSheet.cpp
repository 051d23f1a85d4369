/*
 * Asks whether a user's located devices may be released and hands the caller a yes or no. The
 * constructor makes this object the current DeviceLocationPresenter and the destructor withdraws
 * it. present() finds the window by its number and opens a form whose two buttons end the sheet
 * through its SheetControl; the closing callback then passes the outcome on to the caller.
 */
#include "platform-sheets/DeviceLocationSheet.h"

#include "foundation/Scheduler.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

using namespace ui;

DeviceLocationSheet::DeviceLocationSheet() {
    DeviceLocationPresenter::install(this);
}

DeviceLocationSheet::~DeviceLocationSheet() {
    // Another presenter may have been installed since, so only our own entry is cleared.
    if (DeviceLocationPresenter::current() == this)
        DeviceLocationPresenter::install(nullptr);
}

void DeviceLocationSheet::present(int windowNumber, const std::string& userName,
                                  std::function<void(bool)> answer) {
    const auto window = Window::withNumber(windowNumber);
    if (!window) {
        // Without a window nobody can be asked, so the answer is no. It is queued on the main
        // scheduler instead of being called from inside present().
        Scheduler::main().async([answer = std::move(answer)] { answer(false); });
        return;
    }
    window->presentSheet(
        [userName](SheetControl sheet) {
            return Form(
                       {Section({Verbatim("The devices of " + userName +
                                          " are located by this computer. Release them to delete the user.")},
                                Verbatim("Release Devices"))})
                .formStyleGrouped()
                .identifier("device-location-sheet")
                .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                                      Button(Verbatim("Cancel"), [sheet] { sheet.cancel(); })
                                          .keyboardShortcut(KeyboardShortcut::cancelAction())
                                          .id("device-location-cancel")),
                          ToolbarItem(ToolbarPlacement::confirmationAction,
                                      Button(Verbatim("Release"), [sheet] { sheet.confirm(); })
                                          .keyboardShortcut(KeyboardShortcut::defaultAction())
                                          .id("device-location-release"))});
        },
        [answer = std::move(answer)](bool confirmed) { answer(confirmed); });
}

} // namespace pane
