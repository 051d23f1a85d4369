/*
 * Turns row ids into the texts a table selects by and back, and builds the buttons and the
 * authentication step that surround a sheet's form. bindIdSet picks the idText and parseId
 * overloads by id type, so a text written by one must be readable by its partner. An
 * authentication result is checked, moved to the main queue and tested against a liveness token
 * before the sheet's callback runs.
 */
#include "advanced-options/AdvancedSheetSupport.h"

#include <charconv>

#include "foundation/Scheduler.h"
#include "shared/Authentication.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

std::string idText(const UUID& id) {
    return id.string();
}
std::string idText(std::int64_t id) {
    return std::to_string(id);
}
bool parseId(const std::string& text, UUID& id) {
    const auto parsed = UUID::parse(text);
    if (parsed)
        id = *parsed;
    return parsed.has_value();
}
// The whole text has to be a number: "12" gives 12, while "12a" returns false with 12 already
// stored in id, so callers must ignore id after a false.
bool parseId(const std::string& text, std::int64_t& id) {
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), id);
    return problem == std::errc() && end == text.data() + text.size();
}

void authenticateThenOnMain(const ui::CurrentWindowAction& window, const std::weak_ptr<bool>& alive,
                            std::function<void()> then) {
    auto completion = [alive, then = std::move(then)](AuthResult result) {
        if (result != AuthResult::succeeded)
            return;
        Task::onMain([alive, then] {
            // Tested here and not when the result arrives, because the sheet can go away while
            // this task waits in the queue.
            if (alive.lock())
                then();
        });
    };
    // The callback borrows completion by reference and moves it out, so it has to run before this
    // function returns, and only once.
    window([&](std::shared_ptr<ui::Window> shown) {
        Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, shown.get(),
                                std::move(completion));
    });
}

ui::Element cancelAndOKToolbar(ui::Element form, std::function<void()> cancel, std::function<void()> save,
                               bool recordExists) {
    using namespace ui;
    // The toolbar hangs on a wrapper around the form, so a form that the caller disabled doesn't
    // take Cancel with it.
    return ui::Group({std::move(form)})
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(localizedText("Cancel", "Button label."), std::move(cancel))
                                  .role(ButtonRole::cancel)
                                  .keyboardShortcut(KeyboardShortcut::cancelAction())),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(localizedText("OK", "Button label."), std::move(save))
                                  .keyboardShortcut(KeyboardShortcut::defaultAction())
                                  .disabled(!recordExists))});
}

} // namespace pane
